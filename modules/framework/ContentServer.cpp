/*
 * Guards one process-wide string with a mutex; readers get a copy, so a later set cannot change it
 * under them.
 */
#include "modules/framework/ContentServer.h"

#include <mutex>

#ifndef STRANDEL_CONTENT_SERVER
#define STRANDEL_CONTENT_SERVER ""
#endif

namespace
{
std::mutex serverLock;
std::string& Server()
{
    static std::string address = STRANDEL_CONTENT_SERVER;
    return address;
}
} // namespace

std::string GetContentServer()
{
    const std::lock_guard<std::mutex> guard(serverLock);
    return Server();
}

void SetContentServer(std::string address)
{
    // A string of nothing but slashes ends up empty.
    while (! address.empty() && address.back() == '/')
        address.pop_back();
    const std::lock_guard<std::mutex> guard(serverLock);
    Server() = std::move(address);
}
