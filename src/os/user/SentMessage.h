// SentMessage: one message (or call) sent to another thread, with the reply its sender waits for.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "os/user/UserTypes.h"

namespace os::user {

class ThreadQueue;

// Shared by the sender and the receiving queue. The receiver moves it from Pending to Processing before it
// runs `task` and to Done afterwards; a sender that gives up moves it from Pending to Canceled, so a message
// is either run once or never. After Processing the sender may stop waiting, but the record lives on until
// both sides have dropped it.
struct SentMessage {
    enum State : int { Pending, Processing, Done, Canceled };

    std::function<LRESULT()> task;        // runs on the receiving thread
    std::shared_ptr<ThreadQueue> replyTo; // woken when Done; null when nobody waits (SendNotifyMessageW)
    std::atomic<int> state{Pending};
    LRESULT result = 0;                   // valid once state is Done
    bool receiverEnded = false;           // Done because the receiving thread ended before running it
};

} // namespace os::user
