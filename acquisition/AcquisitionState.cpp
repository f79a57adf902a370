#include "acquisition/AcquisitionState.h"

void TAcquisitionState::Opened()
{
    // Values stay grey until the new connection's first report: a reopened
    // counter may take a while, and until then the screen shows old values.
    state_ = EAcquisitionState::Connected;
    reason_.clear();
    stale_ = true;
}

void TAcquisitionState::Closed()
{
    state_ = EAcquisitionState::Closed;
    reason_.clear();
    attempts_ = 0;
    stale_ = true;
}

void TAcquisitionState::Lost(const std::string& reason)
{
    state_ = EAcquisitionState::Reconnecting;
    reason_ = reason;
    ++attempts_;
    stale_ = true;
}

void TAcquisitionState::Stopped(const std::string& reason)
{
    state_ = EAcquisitionState::Stopped;
    reason_ = reason;
    stale_ = true;
}

bool TAcquisitionState::ReportArrived()
{
    if (state_ != EAcquisitionState::Connected)
        return false;
    // Counted from the last report: a connection that comes back and holds
    // starts its count anew at its next loss.
    const bool changed = stale_ || attempts_ != 0;
    stale_ = false;
    attempts_ = 0;
    return changed;
}

std::string TAcquisitionState::Text() const
{
    switch (state_) {
    case EAcquisitionState::Connected:
        return "connected";
    case EAcquisitionState::Reconnecting:
        // Short enough for the field; the tool tip tells the whole story.
        return "retry " + std::to_string(attempts_);
    case EAcquisitionState::Stopped:
        return "stopped";
    case EAcquisitionState::Closed:
        break;
    }
    return "closed";
}

std::string TAcquisitionState::Detail() const
{
    std::string text;
    switch (state_) {
    case EAcquisitionState::Connected:
        text = stale_ ? "Connected, waiting for the first report." : "Connected, reports arrive.";
        break;
    case EAcquisitionState::Reconnecting:
        text = "Connection lost, opening it again (attempt " + std::to_string(attempts_) + ")";
        break;
    case EAcquisitionState::Stopped:
        text = "Acquisition stopped";
        break;
    case EAcquisitionState::Closed:
        text = "No connection open.";
        break;
    }
    if (!reason_.empty())
        text += ": " + reason_;
    if (state_ == EAcquisitionState::Reconnecting || state_ == EAcquisitionState::Stopped)
        text += ".";
    if (state_ == EAcquisitionState::Stopped)
        text += " Click \"Device:\" and choose the connection to start again.";
    if (transferErrors_ > 0)
        text += "\n" + std::to_string(transferErrors_) + " corrupted report" +
                (transferErrors_ == 1 ? "" : "s") + " dropped as transfer errors.";
    return text;
}
