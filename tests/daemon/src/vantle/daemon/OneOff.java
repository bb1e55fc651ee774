package vantle.daemon;

import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Arrays;
import java.util.List;

/**
 * The one-off builds. Arguments: the run directory, the output mode name, the file-lock flag,
 * then the words. They report their command line and environment on standard output, act out
 * the words that need no daemon, and exit with the code that exit=N asks for (else 0).
 */
final class OneOff {
  private OneOff() {}

  /** The variables that the launcher sets for its child JVMs. */
  static final List<String> kLauncherVars = List.of("VANTLE_WORKSPACE_ROOT",
      "VANTLE_ENABLE_STATIC_CHECKS", "VANTLE_EXECUTABLE_PATH", "JDK_JAVA_OPTIONS");

  static void main(String main, String[] args) throws IOException {
    Record.launch(main, args);
    StringBuilder report = new StringBuilder();
    report.append("Vantle test build ").append(main).append(" (pid ")
        .append(ProcessHandle.current().pid()).append(")\n");
    for (String a : args) report.append("arg: ").append(Record.oneLine(a)).append('\n');
    report.append("cwd: ").append(Paths.get("").toAbsolutePath()).append('\n');
    for (String name : kLauncherVars) {
      String v = System.getenv(name);
      if (v != null) report.append("env: ").append(name).append('=').append(Record.oneLine(v)).append('\n');
    }
    for (String a : ManagementFactory.getRuntimeMXBean().getInputArguments()) {
      report.append("jvm: ").append(Record.oneLine(a)).append('\n');
    }
    System.out.print(report);
    System.out.flush();
    if (args.length < 3) {
      System.err.println("usage: " + main + " RUN_DIR MODE true|false WORD...");
      System.exit(2);
    }
    Path runDir = Paths.get(args[0]).toAbsolutePath();
    Path counterDir = runDir.getParent() == null ? runDir : runDir.getParent();
    List<String> words = Arrays.asList(args).subList(3, args.length);
    Tasks.Outcome outcome = new Tasks(null, null, counterDir, null).run(words);
    System.out.flush();
    System.exit(outcome.exitCode);
  }
}
