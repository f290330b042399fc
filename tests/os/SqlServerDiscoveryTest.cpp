// The SQL Server Browser client against a responder on 127.0.0.1 only (no broadcast: tests never send to other
// hosts), the answer parser on captured forms, and the FreeTDS server list.
#include "platform/os/SqlServerDiscovery.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace platform::os;

namespace {

std::string Answer(const std::string& records) {
  std::string header{'\x05', static_cast<char>(records.size() & 0xff), static_cast<char>(records.size() >> 8)};
  return header + records;
}

const std::string TwoInstances =
    "ServerName;DBHOST;InstanceName;MSSQLSERVER;IsClustered;No;Version;16.0.1000.6;tcp;1433;;"
    "ServerName;DBHOST;InstanceName;OVCLOUD;IsClustered;No;Version;15.0.2000.5;tcp;50123;np;\\\\DBHOST\\pipe\\x;;";

// A socket of the type bound to a free loopback port; the port in *port.
int LoopbackSocket(int type, int* port) {
  const int fd = ::socket(AF_INET, type, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  *port = ntohs(a.sin_port);
  return fd;
}

// Answers one question on a loopback port with the given bytes; records the question's first byte.
struct Responder {
  int fd = -1;
  int port = 0;
  std::thread thread;
  unsigned char question = 0;
  explicit Responder(std::string reply) {
    fd = LoopbackSocket(SOCK_DGRAM, &port);
    thread = std::thread([this, reply] {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return;
      char buffer[16];
      sockaddr_in from{};
      socklen_t length = sizeof from;
      if (::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length) < 1) return;
      question = static_cast<unsigned char>(buffer[0]);
      if (!reply.empty()) ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    });
  }
  ~Responder() {
    thread.join();
    ::close(fd);
  }
};

}  // namespace

TEST(SqlServerBrowser, ParsesInstancesOfAnAnswer) {
  auto instances = ParseSsrpResponse(Answer(TwoInstances));
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_EQ(instances[0].DisplayName(), "DBHOST");
  EXPECT_EQ(instances[0].tcpPort, 1433);
  EXPECT_EQ(instances[1].DisplayName(), "DBHOST\\OVCLOUD");
  EXPECT_EQ(instances[1].version, "15.0.2000.5");
  EXPECT_EQ(instances[1].tcpPort, 50123);
  // Malformed: wrong type byte, too short, a record without a server name, a cut answer.
  EXPECT_TRUE(ParseSsrpResponse(std::string("\x04\x02\x00;;", 5)).empty());
  EXPECT_TRUE(ParseSsrpResponse("\x05").empty());
  EXPECT_TRUE(ParseSsrpResponse(Answer("InstanceName;X;;")).empty());
  std::string cut = Answer(TwoInstances).substr(0, 60);
  auto partial = ParseSsrpResponse(cut);
  ASSERT_EQ(partial.size(), 1u);
  EXPECT_EQ(partial[0].server, "DBHOST");
}

TEST(SqlServerBrowser, AsksAResponderOnLoopback) {
  Responder responder(Answer(TwoInstances));
  auto instances = QuerySqlServerBrowser("127.0.0.1", responder.port, std::chrono::seconds(3));
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_EQ(instances[1].instance, "OVCLOUD");
  EXPECT_EQ(responder.question, 0x03);  // unicast question
}

TEST(SqlServerBrowser, SilenceEndsAfterTheTimeOut) {
  Responder silent("");
  auto begin = std::chrono::steady_clock::now();
  EXPECT_TRUE(QuerySqlServerBrowser("127.0.0.1", silent.port, std::chrono::milliseconds(300)).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
  EXPECT_TRUE(QuerySqlServerBrowser("no-such-host.invalid", 1434, std::chrono::milliseconds(100)).empty());
}

TEST(SqlServerBrowser, AHostWithoutABrowserIsRefusedAtOnce) {
  int port = 0;
  ::close(LoopbackSocket(SOCK_DGRAM, &port));  // nothing listens there any more
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_TRUE(QuerySqlServerBrowser("127.0.0.1", port, std::chrono::seconds(20)).empty());
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));  // not the whole time-out
}

namespace {

// A TCP port on loopback that takes connections while the object lives.
struct Listening {
  int port = 0;
  int fd = LoopbackSocket(SOCK_STREAM, &port);
  Listening() { ::listen(fd, 4); }
  ~Listening() { ::close(fd); }
};

}  // namespace

// The sections of FreeTDS's configuration, and of them only the servers that answer: the installed file's sample
// entries point nowhere and are not offered.
TEST(SqlServerBrowser, FreeTdsSectionsAndTheServersThatAnswer) {
  Listening server;
  int closedPort = 0;
  {
    Listening gone;
    closedPort = gone.port;
  }
  auto file = std::filesystem::temp_directory_path() / ("ov_freetds_" + std::to_string(::getpid()) + ".conf");
  std::ofstream(file) << "[global]\n  tds version = auto\n\n[OVDB]\n  host = 127.0.0.1\n  port = " << server.port
                      << "\n; a comment\n[ Gone ]\n\thost = 127.0.0.1\n\tport = " << closedPort
                      << "\n[egServer50]\n\thost = symachine.invalid\n\tport = 5000\n[NoHost]\n\tport = 1433\n"
                      << "[Named]\n\thost = db\n\tinstance = OVCLOUD\n";
  const std::vector<FreeTdsServer> entries = FreeTdsServerEntries(file.string());
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].name, "OVDB");
  EXPECT_EQ(entries[0].host, "127.0.0.1");
  EXPECT_EQ(entries[0].port, server.port);
  EXPECT_EQ(entries[1].name, "Gone");
  EXPECT_EQ(entries[3].host, "");
  EXPECT_EQ(entries[4].instance, "OVCLOUD");
  EXPECT_EQ(AnsweringFreeTdsServers(file.string(), std::chrono::milliseconds(1500)), std::vector<std::string>{"OVDB"});
  EXPECT_TRUE(FreeTdsServerEntries("/no/such/freetds.conf").empty());
  std::filesystem::remove(file);
  EXPECT_EQ(MergeServerNames({{"DBHOST", "DBHOST\\OVCLOUD"}, {"dbhost", "OVDB"}, {""}}),
            (std::vector<std::string>{"DBHOST", "DBHOST\\OVCLOUD", "OVDB"}));
}
