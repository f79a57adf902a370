// zvam_netcounterd: a simulated network counter for the "<IPv4>[:data port]"
// open string.
//
//   zvam_netcounterd [--port N] [--bind any] [options...]
//
// options are those of a simulated counter's open string (channels=4 seed=7
// mode=2 ...). The control port defaults to 7530; it binds to loopback unless
// --bind any (or ZVAM_SERVER_BIND=any) is given.

#include "NetCounterDaemon.h"
#include "OpenString.h"
#include "SimOptions.h"
#include "Socket.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int)
{
    stopRequested = 1;
}

} // namespace

int main(int argc, char** argv)
{
    uint16_t port = 7530;
    uint32_t address = qzsim::ServerBindAddress();
    std::string options = "ZVM-NET-1";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            if (!qzsim::ParsePort(argv[++i], port)) {
                std::fprintf(stderr, "zvam_netcounterd: bad port %s\n", argv[i]);
                return 2;
            }
        } else if (arg == "--bind" && i + 1 < argc) {
            const std::string bind = argv[++i];
            if (bind == "any")
                address = qzsim::AnyAddress;
            else if (bind == "loopback")
                address = qzsim::LoopbackAddress;
            else {
                std::fprintf(stderr, "zvam_netcounterd: --bind takes any or loopback\n");
                return 2;
            }
        } else if (arg == "-h" || arg == "--help") {
            std::fputs("usage: zvam_netcounterd [--port N] [--bind any|loopback] [channels=N seed=N ...]\n",
                       stderr);
            return 2;
        } else {
            options += " " + arg;
        }
    }
    qzsim::TOpenString spec;
    std::string error;
    qzsim::TSimConfig cfg;
    if (!qzsim::ParseOpenString(options, spec, error) || spec.kind != qzsim::EConnKind::Sim ||
        spec.target != "ZVM-NET-1" || !qzsim::ApplySimOptions(spec.options, cfg, error)) {
        std::fprintf(stderr, "zvam_netcounterd: bad options: %s\n",
                     error.empty() ? options.c_str() : error.c_str());
        return 2;
    }
    cfg.name = "ZVM-NET-1";
    qzsim::TNetCounterDaemon daemon(cfg);
    if (!daemon.Start(address, port, error)) {
        std::fprintf(stderr, "zvam_netcounterd: %s\n", error.c_str());
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::fprintf(stderr, "zvam_netcounterd: control port %u on %s\n", port, qzsim::IPv4Text(address).c_str());
    while (!stopRequested)
        ::pause();
    daemon.Stop();
    return 0;
}
