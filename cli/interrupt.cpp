#include "interrupt.h"

#include <signal.h>

#include <initializer_list>

#include "platform/temporary_files.h"

namespace quelvane::cli {

namespace {

void RemoveSavesThenEnd(int signal)
{
    RemoveTemporariesInProgress();
    // The signal is blocked while its handler runs: raised again with its
    // default action, it ends the process as soon as the handler returns.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

}  // namespace

void RemoveSavesInProgressWhenInterrupted()
{
    struct sigaction action {};
    action.sa_handler = RemoveSavesThenEnd;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous {};
        // A signal the caller's shell ignores (nohup, a background job) stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace quelvane::cli
