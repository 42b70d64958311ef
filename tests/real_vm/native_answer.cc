// The native library of the launcher agent's prefix test (fixtures.PrefixRemoval): "answer" of its two probe
// classes, to which their native method "wrapped_answer" is bound only while the prefix "wrapped_" is set. Plain
// C types stand for the JNI ones: the VM passes its environment and the class, and takes an int.
#define EXPORTED extern "C" __attribute__((visibility("default")))

EXPORTED int Java_fixtures_PrefixRemoval_00024Probe_answer(void *, void *) { return 42; }

EXPORTED int Java_fixtures_PrefixRemoval_00024ProbeLater_answer(void *, void *) { return 42; }
