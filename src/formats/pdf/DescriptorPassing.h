#pragma once

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace vorlix::formats {

// An open file handed from one process to another over a Unix socket: one
// byte of data with the descriptor beside it (SCM_RIGHTS). Shared by the
// PDF helper's two ends.
class DescriptorMessage {
public:
    DescriptorMessage()
    {
        FMessage.msg_iov = &FData;
        FMessage.msg_iovlen = 1;
        FMessage.msg_control = FControl.data();
        FMessage.msg_controllen = FControl.size();
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;

    // Whether `descriptor` went out on `socket`.
    bool Send(int socket, int descriptor)
    {
        cmsghdr* header = CMSG_FIRSTHDR(&FMessage);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &descriptor, sizeof descriptor);
        for (;;) {
            const ssize_t sent = ::sendmsg(socket, &FMessage, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            return sent == 1;
        }
    }

    // The next descriptor from `socket` (close-on-exec); -1 once the socket
    // has ended, -2 for a message without one.
    int Receive(int socket)
    {
        for (;;) {
            const ssize_t got = ::recvmsg(socket, &FMessage, MSG_CMSG_CLOEXEC);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return -1;
            const cmsghdr* header = CMSG_FIRSTHDR(&FMessage);
            if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -2;
            int descriptor = -1;
            std::memcpy(&descriptor, CMSG_DATA(header), sizeof descriptor);
            return descriptor;
        }
    }

private:
    char FByte = 'f';
    iovec FData{&FByte, 1};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> FControl{};
    msghdr FMessage{};
};

} // namespace vorlix::formats
