package buddy;

import static net.bytebuddy.matcher.ElementMatchers.named;

import net.bytebuddy.agent.builder.AgentBuilder;
import net.bytebuddy.implementation.FixedValue;

/**
 * The main class of the Byte Buddy agent: its first call already sees the change made at load; then Byte Buddy
 * retransforms the class to change another method, and the change made at load stays.
 */
public class BuddyMain {
    static String greeting() {
        return "original";
    }

    static String farewell() {
        return "original";
    }

    public static void main(String[] args) {
        System.out.println("first call: greeting " + greeting() + ", farewell " + farewell());
        new AgentBuilder.Default()
                .disableClassFormatChanges()
                .with(AgentBuilder.RedefinitionStrategy.RETRANSFORMATION)
                .with(AgentBuilder.Listener.StreamWriting.toSystemError().withErrorsOnly())
                .type(named("buddy.BuddyMain"))
                .transform((builder, type, loader, module, domain) ->
                        builder.method(named("farewell")).intercept(FixedValue.value("changed by retransformation")))
                .installOn(BuddyAgent.instrumentation);
        System.out.println("after retransformation: greeting " + greeting() + ", farewell " + farewell());
    }
}
