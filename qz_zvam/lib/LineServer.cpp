#include "LineServer.h"

#include "DebugLog.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qzsim {

TLineServer::TLineServer(TSettings settings, THandler handler)
    : settings_(std::move(settings)), handler_(std::move(handler))
{
}

TLineServer::~TLineServer() { Stop(); }

bool TLineServer::Start(uint32_t address, uint16_t& port, std::string& error)
{
    Stop();
    listen_ = Listen(address, port, error);
    if (!listen_.Valid())
        return false;
    stop_ = false;
    wake_.Drain(); // a stop request of an earlier run
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    DebugLine(settings_.name + " listening on port " + std::to_string(port));
    return true;
}

void TLineServer::Stop()
{
    if (!thread_.joinable())
        return;
    stop_ = true;
    wake_.Signal();
    thread_.join();
    std::lock_guard lock(mutex_);
    for (auto& client : clients_) {
        Queue(*client, "BYE server stopped\n");
        Flush(*client);
    }
    clients_.clear();
    listen_.Reset();
    running_ = false;
    DebugLine(settings_.name + " stopped");
}

size_t TLineServer::ClientCount() const
{
    std::lock_guard lock(mutex_);
    return clients_.size();
}

void TLineServer::Queue(TClient& client, std::string_view text)
{
    if (client.drop)
        return;
    if (client.out.size() - client.outSent + text.size() > settings_.maxPending) {
        client.drop = true;
        client.dropReason = "too slow, " + std::to_string(client.out.size() - client.outSent) + " bytes behind";
        return;
    }
    if (client.outSent > 0 && client.outSent * 2 > client.out.size()) {
        client.out.erase(0, client.outSent);
        client.outSent = 0;
    }
    client.out.append(text);
}

void TLineServer::Broadcast(std::string_view text)
{
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        for (auto& client : clients_) {
            const bool wasIdle = client->out.size() == client->outSent;
            Queue(*client, text);
            wake = wake || wasIdle || client->drop;
        }
    }
    // The server thread sends; it only needs waking when a buffer was empty.
    if (wake)
        wake_.Signal();
}

bool TLineServer::Flush(TClient& client)
{
    while (client.outSent < client.out.size()) {
        const ssize_t n = ::send(client.fd.Get(), client.out.data() + client.outSent,
                                 client.out.size() - client.outSent, MSG_NOSIGNAL);
        if (n > 0) {
            client.outSent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return true;
        return false;
    }
    client.out.clear();
    client.outSent = 0;
    return true;
}

void TLineServer::AcceptClients()
{
    while (true) {
        uint32_t peer = 0;
        std::string error;
        TFd fd = AcceptWithin(listen_.Get(), 0, peer, error);
        if (!fd.Valid())
            return;
        std::lock_guard lock(mutex_);
        if (clients_.size() >= settings_.maxClients) {
            static constexpr std::string_view Busy = "ERR too many clients\n";
            [[maybe_unused]] const ssize_t n = ::send(fd.Get(), Busy.data(), Busy.size(), MSG_NOSIGNAL);
            DebugLine(settings_.name + ": refused client " + PeerText(fd.Get()) + ", too many clients");
            continue;
        }
        auto client = std::make_unique<TClient>();
        client->peer = PeerText(fd.Get());
        client->fd = std::move(fd);
        client->out = settings_.greeting;
        if (TDebugLog::Instance().LowLevelOn())
            DebugLine(settings_.name + ": client " + client->peer + " connected");
        clients_.push_back(std::move(client));
    }
}

bool TLineServer::ServeInput(TClient& client)
{
    char buf[4096];
    const ssize_t n = ::recv(client.fd.Get(), buf, sizeof buf, 0);
    if (n == 0)
        return false;
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    client.in.Append(std::string_view(buf, static_cast<size_t>(n)));
    std::string line;
    while (client.in.Next(line)) {
        const TRequest request = ParseRequest(line);
        std::string reply;
        if (request.kind == ERequest::Quit)
            return false;
        if (request.kind == ERequest::Ping)
            reply = "PONG\n";
        else if (request.kind == ERequest::Bad)
            reply = "ERR " + request.error + "\n";
        else
            reply = handler_(request);
        std::lock_guard lock(mutex_);
        Queue(client, reply);
    }
    if (client.in.TooLong()) {
        std::lock_guard lock(mutex_);
        client.drop = true;
        client.dropReason = "line too long";
    }
    return true;
}

void TLineServer::Run()
{
    std::vector<pollfd> fds;
    while (!stop_) {
        fds.clear();
        fds.push_back({wake_.Fd(), POLLIN, 0});
        fds.push_back({listen_.Get(), POLLIN, 0});
        {
            std::lock_guard lock(mutex_);
            for (auto& client : clients_) {
                const short events = client->out.size() > client->outSent ? (POLLIN | POLLOUT) : POLLIN;
                fds.push_back({client->fd.Get(), events, 0});
            }
        }
        if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            wake_.Drain();
        // Only this thread changes the list, so fds[i + 2] is clients_[i].
        for (size_t i = 0; i + 2 < fds.size(); ++i) {
            TClient& client = *clients_[i];
            bool alive = true;
            if (fds[i + 2].revents & (POLLIN | POLLHUP | POLLERR))
                alive = ServeInput(client);
            std::lock_guard lock(mutex_);
            if (alive && !client.drop)
                alive = Flush(client);
            if (client.drop) {
                dropped_.fetch_add(1);
                DebugLine(settings_.name + ": dropped client " + client.peer + " (" + client.dropReason + "), " +
                          std::to_string(dropped_.load()) + " dropped so far");
                alive = false;
            }
            if (!alive) {
                if (TDebugLog::Instance().LowLevelOn() && !client.drop)
                    DebugLine(settings_.name + ": client " + client.peer + " disconnected");
                client.fd.Reset();
            }
        }
        {
            std::lock_guard lock(mutex_);
            std::erase_if(clients_, [](const auto& c) { return !c->fd.Valid(); });
        }
        if (fds[1].revents & POLLIN)
            AcceptClients();
    }
}

} // namespace qzsim
