// AddressGuardTest.cpp - the host text guard and the connect-time address guard.
#include "checks/AddressGuard.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/un.h>

#include <cstring>
#include <ostream>
#include <string>

namespace postlark {
namespace {

// name becomes the test-name suffix through rowName, so it must be unique within a suite and use
// only letters and digits. input is the text under test, and blocked is the expected verdict.
struct GuardRow {
    const char* name;
    const char* input;
    bool blocked;
};

// Google Test finds this overload by argument-dependent lookup. It prints a failing row by its
// name and input instead of as raw bytes.
void PrintTo(const GuardRow& row, std::ostream* out) {
    *out << row.name << " (" << row.input << ")";
}

std::string rowName(const testing::TestParamInfo<GuardRow>& info) {
    return info.param.name;
}

class BlockedHost : public testing::TestWithParam<GuardRow> {};

TEST_P(BlockedHost, JudgesTheTextAlone) {
    EXPECT_EQ(isBlockedHost(GetParam().input), GetParam().blocked);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, BlockedHost,
    testing::Values(
        GuardRow{"Localhost", "localhost", true}, GuardRow{"LocalhostAnyCase", "LocalHOST", true},
        GuardRow{"BelowLocalhost", "app.localhost", true}, GuardRow{"LoopbackV6InBrackets", "[::1]", true},
        GuardRow{"LoopbackV6", "::1", true}, GuardRow{"Internal", "db.Internal", true},
        GuardRow{"Lan", "router.lan", true}, GuardRow{"Test", "shop.test", true},
        GuardRow{"Local", "printer.local", true}, GuardRow{"Home", "nas.home", true},
        GuardRow{"ExampleTld", "site.example", true}, GuardRow{"ExampleCom", "EXAMPLE.com", true},
        GuardRow{"ExampleOrg", "example.org", true}, GuardRow{"Private10", "10.1.2.3", true},
        GuardRow{"Loopback", "127.0.0.1", true}, GuardRow{"Private172Top", "172.31.0.1", true},
        GuardRow{"LinkLocal", "169.254.10.20", true}, GuardRow{"Private192", "192.168.0.1", true},
        GuardRow{"ThisNetwork", "0.0.0.0", true}, GuardRow{"SignedPiece", "+10.1.2.3", true},
        GuardRow{"TrailingDot", "10.1.2.3.", true}, GuardRow{"UniqueLocal", "[fd12::1]", true},
        GuardRow{"LinkLocalV6", "fe80::1", true}, GuardRow{"LinkLocalV6Top", "feb0::1", true},
        GuardRow{"Above172Range", "172.32.0.1", false}, GuardRow{"SharedAddressSpace", "100.64.0.1", false},
        GuardRow{"Public", "8.8.8.8", false}, GuardRow{"WwwExample", "www.example.com", false},
        GuardRow{"ContainsTest", "testing.dev", false}, GuardRow{"ContainsLan", "mylan.com", false},
        GuardRow{"NumbersThenLabels", "10.1.2.3.evil.dev", false},
        GuardRow{"PieceAbove255", "256.1.2.3", false}, GuardRow{"ThreeNumbers", "10.1.2", false},
        GuardRow{"MappedLoopbackText", "::ffff:127.0.0.1", false},
        GuardRow{"LongLoopbackText", "0:0:0:0:0:0:0:1", false}, GuardRow{"SiteLocalV6", "fec0::1", false}),
    rowName);

/// A socket address from its numeric text, IPv4 or IPv6.
sockaddr_storage socketAddress(const char* text) {
    // The zero-filled storage leaves the port and every other field at zero. IPv4 is tried first,
    // and inet_pton returns 1 only on a full parse.
    sockaddr_storage storage{};
    auto* ipv4 = reinterpret_cast<sockaddr_in*>(&storage);
    if (inet_pton(AF_INET, text, &ipv4->sin_addr) == 1) {
        ipv4->sin_family = AF_INET;
        return storage;
    }
    auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (inet_pton(AF_INET6, text, &ipv6->sin6_addr) != 1)
        ADD_FAILURE() << "not an address: " << text;
    ipv6->sin6_family = AF_INET6;
    return storage;
}

class BlockedAddress : public testing::TestWithParam<GuardRow> {};

TEST_P(BlockedAddress, JudgesThePeer) {
    sockaddr_storage storage = socketAddress(GetParam().input);
    // The guard reads the family field to decide how to view the rest of the storage.
    EXPECT_EQ(isBlockedAddress(*reinterpret_cast<const sockaddr*>(&storage)), GetParam().blocked);
}

// The connect-time guard looks inside IPv4-mapped (::ffff:) and IPv4-compatible (::a.b.c.d)
// addresses and judges the embedded IPv4, so a mapped public address passes. The unspecified
// address "::" is blocked. The rows also fix the edges: fc00 to fdff and fe80 to febf are blocked,
// while fec0 is not.
INSTANTIATE_TEST_SUITE_P(
    Addresses, BlockedAddress,
    testing::Values(GuardRow{"Loopback", "127.0.0.1", true}, GuardRow{"LoopbackNet", "127.8.9.10", true},
                    GuardRow{"Private10", "10.0.0.1", true}, GuardRow{"Private172", "172.16.5.4", true},
                    GuardRow{"Private192", "192.168.1.1", true},
                    GuardRow{"Metadata", "169.254.169.254", true}, GuardRow{"ThisNetwork", "0.0.0.0", true},
                    GuardRow{"Above172Range", "172.32.0.1", false},
                    GuardRow{"SharedAddressSpace", "100.64.0.1", false}, GuardRow{"Public", "8.8.8.8", false},
                    GuardRow{"MappedLoopback", "::ffff:127.0.0.1", true},
                    GuardRow{"MappedPrivate", "::ffff:10.1.2.3", true},
                    GuardRow{"MappedMetadata", "::ffff:169.254.169.254", true},
                    GuardRow{"MappedPublic", "::ffff:8.8.8.8", false},
                    GuardRow{"CompatibleLoopback", "::127.0.0.1", true},
                    GuardRow{"CompatiblePrivate", "::10.1.2.3", true},
                    GuardRow{"CompatibleMetadata", "::169.254.169.254", true},
                    GuardRow{"CompatiblePublic", "::8.8.8.8", false}, GuardRow{"LoopbackV6", "::1", true},
                    GuardRow{"Unspecified", "::", true}, GuardRow{"LinkLocalV6", "fe80::1", true},
                    GuardRow{"LinkLocalV6Top", "febf::1", true}, GuardRow{"UniqueLocalLow", "fc00::1", true},
                    GuardRow{"UniqueLocalHigh", "fdff::1", true}, GuardRow{"SiteLocalV6", "fec0::1", false},
                    GuardRow{"PublicV6", "2001:4860:4860::8888", false}),
    rowName);

TEST(BlockedAddress, OtherFamiliesAreBlocked) {
    // A Unix-domain socket address: any family other than IPv4 or IPv6 is expected to be blocked.
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    std::strcpy(local.sun_path, "/run/docker.sock");
    EXPECT_TRUE(isBlockedAddress(*reinterpret_cast<const sockaddr*>(&local)));
}

} // namespace
} // namespace postlark
