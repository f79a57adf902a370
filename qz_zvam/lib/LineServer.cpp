#include "LineServer.h"

#include "DebugLog.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace qzsim {
namespace {

/// Pieces handed to one socket call.
constexpr size_t MaxPieces = 64;

uint64_t NextClientId()
{
    // Unique across servers and restarts, so a device never mixes up the
    // replies it owes a new client with those of a gone one.
    static std::atomic<uint64_t> last{0};
    return ++last;
}

std::shared_ptr<const std::string> Chunk(std::string_view text)
{
    return std::make_shared<const std::string>(text);
}

} // namespace

TLineServer::TLineServer(TSettings settings, THandler handler)
    : settings_(std::move(settings)), handler_(std::move(handler)), greeting_(Chunk(settings_.greeting))
{
}

TLineServer::~TLineServer()
{
    Stop();
}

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
    // The thread has ended: the clients are this thread's now.
    const TChunk bye = Chunk("BYE server stopped\n");
    for (auto& client : clients_) {
        Queue(*client, bye);
        Flush(*client); // as much as the socket takes at once
    }
    clients_.clear();
    clientCount_ = 0;
    {
        std::lock_guard lock(inboxMutex_);
        inbox_.clear();
        inboxBytes_ = 0;
        inboxOverflow_ = false;
    }
    listen_.Reset();
    running_ = false;
    DebugLine(settings_.name + " stopped");
}

void TLineServer::Queue(TClient& client, const TChunk& chunk)
{
    if (client.drop || chunk->empty())
        return;
    if (client.pending + chunk->size() > settings_.maxPending) {
        client.drop = true;
        client.dropReason = "too slow, " + std::to_string(client.pending) + " bytes behind";
        return;
    }
    client.kick = client.kick || client.pending == 0;
    client.out.push_back(chunk);
    client.pending += chunk->size();
}

void TLineServer::Broadcast(std::string_view text)
{
    if (text.empty() || clientCount_.load(std::memory_order_relaxed) == 0)
        return;
    TChunk chunk = Chunk(text);
    bool wake = false;
    {
        std::lock_guard lock(inboxMutex_);
        // The server's thread takes the inbox at every wake-up; if it fell
        // this far behind, every client would have been dropped as too slow.
        if (inboxBytes_ + chunk->size() > settings_.maxPending) {
            inboxOverflow_ = true;
        } else {
            inboxBytes_ += chunk->size();
            inbox_.push_back(std::move(chunk));
        }
        wake = inbox_.size() == 1 || inboxOverflow_;
    }
    if (wake)
        wake_.Signal();
}

void TLineServer::Deliver()
{
    std::vector<TChunk> lines;
    bool overflow = false;
    {
        std::lock_guard lock(inboxMutex_);
        lines.swap(inbox_);
        inboxBytes_ = 0;
        overflow = std::exchange(inboxOverflow_, false);
    }
    for (auto& client : clients_) {
        if (overflow && !client->drop) {
            client->drop = true;
            client->dropReason = "the server fell behind, lines were lost";
        }
        for (const TChunk& line : lines)
            Queue(*client, line);
    }
}

bool TLineServer::Flush(TClient& client)
{
    while (!client.out.empty()) {
        iovec pieces[MaxPieces];
        size_t count = 0;
        size_t total = 0;
        size_t skip = client.frontSent;
        for (auto it = client.out.begin(); it != client.out.end() && count < MaxPieces; ++it) {
            const std::string& piece = **it;
            pieces[count].iov_base = const_cast<char*>(piece.data() + skip);
            pieces[count].iov_len = piece.size() - skip;
            total += piece.size() - skip;
            skip = 0;
            ++count;
        }
        msghdr message{};
        message.msg_iov = pieces;
        message.msg_iovlen = count;
        const ssize_t n = ::sendmsg(client.fd.Get(), &message, MSG_NOSIGNAL);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        auto sent = static_cast<size_t>(n);
        client.pending -= sent;
        while (sent > 0) {
            const size_t left = client.out.front()->size() - client.frontSent;
            if (sent < left) {
                client.frontSent += sent;
                break;
            }
            sent -= left;
            client.out.pop_front();
            client.frontSent = 0;
        }
        if (static_cast<size_t>(n) < total)
            return true; // the socket is full; poll says when it takes more
    }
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
        if (clients_.size() >= settings_.maxClients) {
            static constexpr std::string_view Busy = "ERR too many clients\n";
            [[maybe_unused]] const ssize_t n = ::send(fd.Get(), Busy.data(), Busy.size(), MSG_NOSIGNAL);
            DebugLine(settings_.name + ": refused client " + PeerText(fd.Get()) + ", too many clients");
            continue;
        }
        auto client = std::make_unique<TClient>();
        client->peer.id = NextClientId();
        client->peer.address = PeerText(fd.Get());
        client->fd = std::move(fd);
        if (TDebugLog::Instance().LowLevelOn())
            DebugLine(settings_.name + ": client " + client->peer.address + " connected");
        Queue(*client, greeting_);
        clients_.push_back(std::move(client));
        clientCount_ = clients_.size();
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
            reply = handler_(request, client.peer);
        if (reply.empty())
            continue;
        client.peer.refusedInRow = reply.starts_with("ERR") ? client.peer.refusedInRow + 1 : 0;
        Queue(client, Chunk(reply));
    }
    if (client.in.TooLong()) {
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
        for (auto& client : clients_) {
            const short events = client->pending > 0 ? (POLLIN | POLLOUT) : POLLIN;
            fds.push_back({client->fd.Get(), events, 0});
        }
        if (::poll(fds.data(), fds.size(), 1000) < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            wake_.Drain();
        Deliver();
        // The list changes only below, so fds[i + 2] is clients_[i].
        for (size_t i = 0; i + 2 < fds.size(); ++i) {
            TClient& client = *clients_[i];
            const short revents = fds[i + 2].revents;
            bool alive = true;
            if (revents & (POLLIN | POLLHUP | POLLERR))
                alive = ServeInput(client);
            // A client whose socket was full is sent to when poll says it
            // takes more; one whose queue just filled is tried at once.
            if (alive && !client.drop && (client.kick || (revents & POLLOUT)))
                alive = Flush(client);
            client.kick = false;
            if (client.drop) {
                client.out.clear();
                dropped_.fetch_add(1);
                DebugLine(settings_.name + ": dropped client " + client.peer.address + " (" +
                          client.dropReason + "), " + std::to_string(dropped_.load()) + " dropped so far");
                alive = false;
            }
            if (!alive) {
                if (TDebugLog::Instance().LowLevelOn() && !client.drop)
                    DebugLine(settings_.name + ": client " + client.peer.address + " disconnected");
                client.fd.Reset();
            }
        }
        std::erase_if(clients_, [](const auto& c) { return !c->fd.Valid(); });
        clientCount_ = clients_.size();
        if (fds[1].revents & POLLIN)
            AcceptClients();
    }
}

} // namespace qzsim
