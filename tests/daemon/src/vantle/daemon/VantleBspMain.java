package vantle.daemon;

/** The one-off build of the build-server mode; see OneOff. */
public final class VantleBspMain {
  private VantleBspMain() {}

  public static void main(String[] args) throws Exception {
    OneOff.main("VantleBspMain", args);
  }
}
