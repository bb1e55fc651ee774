/** The no-op class that nailgun's ng runs in the warm-run benchmark. */
public class NoOp {
  public static void main(String[] args) {}
}
