package buddy;

import static net.bytebuddy.matcher.ElementMatchers.named;

import java.lang.instrument.Instrumentation;
import net.bytebuddy.agent.builder.AgentBuilder;
import net.bytebuddy.implementation.FixedValue;

/**
 * A launcher agent written with Byte Buddy: it changes a method of the main class as the class loads, through a
 * transformer that does not retransform, and keeps the Instrumentation for the main method.
 */
public class BuddyAgent {
    static Instrumentation instrumentation;

    public static void agentmain(String options, Instrumentation inst) {
        instrumentation = inst;
        new AgentBuilder.Default()
                .disableClassFormatChanges()
                .with(AgentBuilder.Listener.StreamWriting.toSystemError().withErrorsOnly())
                .type(named("buddy.BuddyMain"))
                .transform((builder, type, loader, module, domain) ->
                        builder.method(named("greeting")).intercept(FixedValue.value("changed at load")))
                .installOn(inst);
    }
}
