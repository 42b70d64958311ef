// The support library's manifest reading in one process, repeated: one benchmark per JAR named on the
// command line (after Google Benchmark's own flags).
#include <benchmark/benchmark.h>

#include <string>

#include "strov.h"

static void ReadManifest(benchmark::State &state, std::string jar) {
    for (auto _ : state) {
        ManifestSummary summary;
        if (STROV_ParseManifest(jar.c_str(), &summary) != 0 || summary.mainClass == nullptr) {
            state.SkipWithError("manifest not read");
            break;
        }
        benchmark::DoNotOptimize(summary.mainClass);
        STROV_FreeManifest();
    }
}

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    for (int i = 1; i < argc; i++) {
        std::string jar = argv[i];
        std::string name = jar.substr(jar.find_last_of('/') + 1);
        benchmark::RegisterBenchmark(("manifest/" + name).c_str(), ReadManifest, jar);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
