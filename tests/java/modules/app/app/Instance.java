package app;

/** The module's class with the main method of an instance. */
class Instance {
    void main() {
        System.out.println("instance main of module app");
    }
}
