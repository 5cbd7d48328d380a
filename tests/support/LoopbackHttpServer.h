/*
 * Plays back canned HTTP replies that a test registers by path and logs what was asked for. The
 * constructor binds, listens and starts the accepting thread; from there a client's socket goes to
 * Answer, which reads the request head, looks up the reply and sends it. The reply table, the
 * request log and the thread list share one mutex, and an atomic flag ends the loops. Call Serve
 * before the client asks, since each request looks its reply up once.
 */
#pragma once
// A small HTTP server on 127.0.0.1 (a free port) for download tests: each path gets a scripted
// reply (status, body, a stall after the body, or an endless body); unknown paths get 404. Every
// connection is served on its own thread, so a stalled reply does not hold up the next request.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpReply
{
    int status = 200;
    std::string body;
    bool stallAfterBody = false; // promise more than the body and then send nothing
    bool endless = false;        // no length, bytes until the client gives up
};

class LoopbackHttpServer
{
public:
    LoopbackHttpServer()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel choose a free port; getsockname below reads back which one it
        // was.
        address.sin_port = 0;
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        listen(listener, 16);
        acceptor = std::thread([this] { AcceptLoop(); });
    }

    ~LoopbackHttpServer()
    {
        stopping.store(true);
        // Joined before the listener closes, so the accept loop can no longer use the descriptor
        // or add to connections.
        acceptor.join();
        close(listener);
        const std::lock_guard<std::mutex> guard(lock);
        for (auto& t : connections)
            t.join();
    }

    // Needs no lock: port is written before the accepting thread starts and not changed
    // afterwards.
    int Port() const { return port; }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(port); }
    // path without query: "/a/b.zip"
    void Serve(const std::string& path, HttpReply reply)
    {
        const std::lock_guard<std::mutex> guard(lock);
        // A second call for the same path replaces the reply; a request already being answered
        // keeps its own copy.
        replies[path] = std::move(reply);
    }
    // The request targets seen so far, with their queries.
    std::vector<std::string> Requests() const
    {
        const std::lock_guard<std::mutex> guard(lock);
        return requests;
    }
    // A port on which nothing listens (bound and closed again).
    static int ClosedPort()
    {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(s, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        close(s);
        return ntohs(address.sin_port);
    }

private:

    void AcceptLoop()
    {
        while (! stopping.load())
        {
            pollfd p { listener, POLLIN, 0 };
            // The 20 ms timeout brings the loop back to the stop flag even when no client comes.
            if (poll(&p, 1, 20) <= 0)
                continue;
            const int client = accept(listener, nullptr, nullptr);
            if (client < 0)
                continue;
            const std::lock_guard<std::mutex> guard(lock);
            // Finished threads stay in the list too, until the destructor joins them.
            connections.emplace_back([this, client] { Answer(client); });
        }
    }

    void Answer(int client)
    {
        std::string request;
        char buffer[4096];
        // Searches the whole text after each read, so a blank line split across two reads is still
        // found.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536 && ! stopping.load())
        {
            pollfd p { client, POLLIN, 0 };
            if (poll(&p, 1, 20) <= 0)
                continue;
            const auto n = recv(client, buffer, sizeof(buffer), 0);
            if (n <= 0)
                break;
            request.append(buffer, size_t(n));
        }
        const auto firstSpace = request.find(' ');
        // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, so 10 - 3 - 1 = 6 characters from
        // index 4 give "/a?x=1".
        const auto target = request.substr(firstSpace + 1, request.find(' ', firstSpace + 1) - firstSpace - 1);
        HttpReply reply { 404, "not here" };
        {
            // Held only to log and copy, so a slow send does not block Serve or other connections.
            const std::lock_guard<std::mutex> guard(lock);
            requests.push_back(target);
            // Without a '?', find gives npos and substr keeps the whole target.
            const auto found = replies.find(target.substr(0, target.find('?')));
            if (found != replies.end())
                reply = found->second;
        }
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\nConnection: close\r\n";
        // A stalled 10-byte body announces 1010 bytes, so the client goes on waiting for 1000
        // more.
        if (! reply.endless)
            head += "Content-Length: " + std::to_string(reply.body.size() + (reply.stallAfterBody ? 1000 : 0)) + "\r\n";
        head += "\r\n";
        if (Send(client, head) && Send(client, reply.body))
        {
            if (reply.endless)
            {
                const std::string chunk(65536, 'x');
                while (! stopping.load() && Send(client, chunk))
                {
                }
            }
            else if (reply.stallAfterBody)
                WaitForClose(client);
        }
        close(client);
    }

    // send may take only part of the bytes, so the rest is offered again until all are accepted.
    // MSG_NOSIGNAL turns a client that has gone into a false result instead of a SIGPIPE that
    // would end the test process. An empty body succeeds at once.
    static bool Send(int client, const std::string& bytes)
    {
        size_t sent = 0;
        while (sent < bytes.size())
        {
            const auto n = send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }

    // Holds the stalled connection open until recv reports a close or an error, or the server
    // stops; bytes the client still sends are read and dropped.
    void WaitForClose(int client)
    {
        char c;
        while (! stopping.load())
        {
            pollfd p { client, POLLIN, 0 };
            if (poll(&p, 1, 20) > 0 && recv(client, &c, 1, 0) <= 0)
                return;
        }
    }

    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping { false };
    std::thread acceptor;
    // Guards replies, requests and connections; mutable so that the const Requests can take it.
    mutable std::mutex lock;
    std::map<std::string, HttpReply> replies;
    std::vector<std::string> requests;
    std::vector<std::thread> connections;
};
