// Addresses as the board reads and binds them. A client's address as the
// board counts it: IPv4 whole, IPv6 by its /64,
// since one host holds a /64 of its own. Fixed in size, so that what a
// client sends cannot make a key large.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/socket.h>

struct Address {
    // IPv4 as ::ffff:a.b.c.d; IPv6 with its last 64 bits kept for a peer's
    // own address and cleared in a key.
    std::array<uint8_t, 16> bytes{};

    bool operator==(const Address& other) const
    {
        return bytes == other.bytes;
    }
    // The address whole, IPv4 in its dotted form.
    std::string Text() const;
    // The /64 of an IPv6 address; an IPv4 address as it is.
    Address Key() const;
};

struct AddressHash {
    size_t operator()(const Address& address) const;
};

// Reads an IPv4 or IPv6 address (no port, no brackets, no zone); false for
// anything else.
bool ReadAddress(const std::string& text, Address& address);
// The address of a socket's peer; false when it is not IP.
bool AddressOf(const sockaddr* peer, Address& address);
// A listening socket bound to ADDRESS:PORT or [IPv6]:PORT (port 0 picks
// one); -1 with `error` set when it cannot be.
int ListenOn(const std::string& listen, std::string& error);
