package app;

/** Loads a class of java.sql, which the application module does not require: it needs --add-modules java.sql. */
public class NeedsSql {
    public static void main(String[] args) throws Exception {
        System.out.println(Class.forName("java.sql.Connection").getModule().getName());
    }
}
