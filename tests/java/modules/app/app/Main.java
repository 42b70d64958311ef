package app;

/** Greets its arguments through the library module, and names its own module. */
public class Main {
    public static void main(String[] args) {
        System.out.println(lib.Greeter.greet(String.join(" ", args)) + " from " + Main.class.getModule().getName());
    }
}
