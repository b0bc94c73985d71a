// Entry point of the benchmark program. Without arguments it starts a sandbox
// with the large family, points the facade at it and runs every benchmark;
// `--smoke` runs each once (CTest); `--signin-once` is the child process of
// the peak-memory benchmarks (one first sign-in, then exit).
//
//   parents_bench [--smoke] [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/Settings.h"
#include "bench/BenchSupport.h"
#include "core/DataInterface.h"
#include "store/DBInterface.h"

namespace bench {
void registerSignInBenchmarks();
void registerQueryBenchmarks();
}  // namespace bench

namespace {

void pointAt(const std::string& procedure, const std::string& api, const std::string& web,
             const std::string& home) {
    settings::setWritableDir(home);
    settings::setServerUrls(procedure, api, web);
    DataInterface::getInstance()->versionSetting(true);
}

int signInOnce(char** argv) {
    pointAt(argv[2], argv[3], argv[4], argv[5]);
    std::string error;
    const double seconds = bench::signInThroughFacade(argv[6], error);
    if (!error.empty()) std::fprintf(stderr, "sign-in failed: %s\n", error.c_str());
    else std::fprintf(stderr, "sign-in %.3f s\n", seconds);
    // The peak of this process's own memory (VmHWM belongs to the address
    // space made at exec; the rusage of a spawned child also counts the
    // parent's pages it ran on before exec).
    std::FILE* status = std::fopen("/proc/self/status", "r");
    std::FILE* out = std::fopen((std::string(argv[5]) + "peak-kib").c_str(), "w");
    char line[256];
    while (status && out && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmHWM:", 6) == 0) std::fprintf(out, "%ld\n", std::atol(line + 6));
    if (status) std::fclose(status);
    if (out) std::fclose(out);
    std::fflush(stderr);
    std::_Exit(error.empty() ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::strcmp(argv[1], "--signin-once") == 0) return signInOnce(argv);
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0) bench::env().smoke = true;
        else args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());

    bench::installCounters();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    char pattern[] = "/tmp/parents_bench_XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) return 1;
    auto& e = bench::env();
    e.home = std::string(dir) + "/";
    e.sandbox = std::make_unique<sandbox_support::SandboxProcess>("large", 1);
    e.loginId = e.sandbox->family()["login_id"].GetString();
    pointAt(e.sandbox->procedureUrl(), e.sandbox->apiUrl(), e.sandbox->webUrl(), e.home);
    DBInterface::getInstance();

    benchmark::AddCustomContext("cores", std::to_string(std::thread::hardware_concurrency()));
    bench::registerSignInBenchmarks();
    bench::registerQueryBenchmarks();
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    e.sandbox.reset();
    const std::string rm = "rm -rf '" + e.home + "'";
    if (std::system(rm.c_str()) != 0) {
    }
    std::fflush(stdout);
    // The facade's worker thread may still run; leave without destroying
    // the singletons under it.
    std::_Exit(0);
}
