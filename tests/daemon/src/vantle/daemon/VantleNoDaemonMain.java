package vantle.daemon;

/** The one-off build of a run without daemon; see OneOff. */
public final class VantleNoDaemonMain {
  private VantleNoDaemonMain() {}

  public static void main(String[] args) throws Exception {
    OneOff.main("VantleNoDaemonMain", args);
  }
}
