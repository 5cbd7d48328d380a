#pragma once
// The content server's base address (scheme and host, no trailing '/'), process-wide. Empty by
// default: then nothing is requested from any server. The build sets the start value with the
// cache option STRANDEL_CONTENT_SERVER.

#include <string>

std::string GetContentServer();
void SetContentServer(std::string address);
