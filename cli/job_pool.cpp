/*
 * Gives the default job count: the hardware concurrency, or 1 when it is unknown.
 */
#include "job_pool.h"

namespace quelvane::cli {

unsigned DefaultJobs()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

}  // namespace quelvane::cli
