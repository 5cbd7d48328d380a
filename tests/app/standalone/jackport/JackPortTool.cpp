// Asks a named JACK server whether a port exists: exit 0 when it does, 1 when it does not,
// 2 when the server cannot be reached. The window tests use it instead of jack_lsp, which
// was seen to abort inside malloc while the server was busy with a late client.
#include <jack/jack.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s SERVER CLIENT:PORT\n", argv[0]);
        return 2;
    }
    jack_status_t status{};
    auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
    jack_client_t* client = jack_client_open("strandel-port-probe", options, &status, argv[1]);
    if (client == nullptr)
    {
        std::fprintf(stderr, "no JACK server '%s' (status 0x%x)\n", argv[1], unsigned(status));
        return 2;
    }
    const bool found = jack_port_by_name(client, argv[2]) != nullptr;
    jack_client_close(client);
    return found ? 0 : 1;
}
