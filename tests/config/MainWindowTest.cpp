// The main window against the real service program under our supervisor, and the program's single-instance rule.
#include "config/MainWindow.h"

#include "common/vxServiceControl.h"
#include "platform/os/ServiceManager.h"
#include "tests/support/TempFolder.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;
using ovtest::TempFolder;
using Clock = std::chrono::steady_clock;

namespace {

unsigned short FreePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t length = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

// One plain GET; true when an answer came.
bool Get(unsigned short port, const std::string& path)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (ok) {
        std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        ok = ::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size());
        char buffer[4096];
        ok = ok && ::recv(fd, buffer, sizeof buffer, 0) > 0;
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
    }
    ::close(fd);
    return ok;
}

void Link(const fs::path& from, const fs::path& to)
{
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to);
}

pid_t Spawn(const fs::path& program)
{
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.push_back(*e);
    envText.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()) == 0 ? pid : -1;
}

// Waits for the process's end; its exit code, or -1 when it still runs after the time-out.
int WaitExit(pid_t pid, std::chrono::milliseconds timeout)
{
    auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

}  // namespace

TEST(MainWindow, FollowsTheRealServiceFromNotInstalledToRunningAndBack)
{
    TempFolder temp;
    std::string name = "OVCfgWin" + std::to_string(::getpid());
    unsigned short port = FreePort();
    TempFolder::WriteFile(temp / "ovcloudservice.ini", "[general]\nServicename=" + name + "\n[connection]\nIP=127.0.0.1\nport=" +
                                                           std::to_string(port) + "\n");
    fs::create_directories(temp / "www");
    TempFolder::WriteFile(temp / "www/index.html", "<p>x</p>");
    fs::path program = temp / "OVCloudService";
    Link(fs::path(OV_BINARY_DIR) / "server/host/OVCloudService", program);
    SetServiceControlManager(std::make_shared<platform::os::SupervisorServiceManager>(temp / "state"));

    TfrmMainOVCloudServiceConfig window((temp / "ovcloudservice.ini").string());
    window.Tick();
    EXPECT_EQ(window.Res(), 0);
    EXPECT_EQ(window.windowTitle(), QString("OVCloudserver-Konfiguration: \"%1\"").arg(QString::fromStdString(name)));
    EXPECT_EQ(window.ValueText("Status:"), "SERVICE_NOT_FOUND");
    EXPECT_FALSE(window.Configured());
    EXPECT_FALSE(window.ActionButton("btnInstall")->isEnabled());  // not configured
    EXPECT_TRUE(window.ActionButton("btnConfig")->font().bold());
    EXPECT_FALSE(window.ActionButton("btnStart")->isEnabled());

    ASSERT_TRUE(CreateWindowsService("", program.string(), name, SERVICE_AUTO_START, "", "", "Test"));
    window.Tick();
    EXPECT_EQ(window.ValueText("Status:"), "SERVICE_STOPPED");
    EXPECT_TRUE(window.ActionButton("btnStart")->isEnabled());
    EXPECT_TRUE(window.ActionButton("btnDeinstall")->isEnabled());
    EXPECT_FALSE(window.ActionButton("btnStop")->isEnabled());
    EXPECT_FALSE(window.ConnectionTestAction(0)->isEnabled());
    EXPECT_EQ(window.ValueText("Befehle:"), "-");

    ASSERT_TRUE(StartWindowsService("", name, 59));
    // "/" is an action of the website controller: every one counts as a command.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Get(port, "/"));
    // The service publishes its record once a second.
    auto deadline = Clock::now() + std::chrono::seconds(15);
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        window.Tick();
    } while ((window.Record().CommandCount < 3 || window.Record().DateTimeStarted == 0) && Clock::now() < deadline);
    EXPECT_EQ(window.ValueText("Status:"), "SERVICE_RUNNING");
    EXPECT_GE(window.Record().CommandCount, 3);
    EXPECT_EQ(window.ValueText("Befehle:").toStdString().substr(0, window.ValueText("Befehle:").indexOf(' ')),
              FormatThousands(window.Record().CommandCount));
    EXPECT_EQ(window.ValueText("Port:"), QString::number(port));
    EXPECT_EQ(window.ValueText("IP:").toStdString().rfind("127.0.0.1", 0), 0u);
    EXPECT_EQ(window.ValueText("Programmdatei:").toStdString(), program.string());
    EXPECT_TRUE(window.ActionButton("btnStop")->isEnabled());
    EXPECT_TRUE(window.ActionButton("btnRestart")->isEnabled());
    EXPECT_FALSE(window.ActionButton("btnStart")->isEnabled());
    EXPECT_FALSE(window.ActionButton("btnInstall")->isEnabled());
    EXPECT_TRUE(window.ConnectionTestAction(0)->isEnabled());

    ASSERT_TRUE(StopWindowsService("", name));
    window.Tick();
    EXPECT_EQ(window.ValueText("Status:"), "SERVICE_STOPPED");
    EXPECT_EQ(window.ValueText("IP:"), "-");
    EXPECT_EQ(window.ValueText("Befehle:"), "-");
    EXPECT_TRUE(DeleteWindowsService("", name));
    SetServiceControlManager(nullptr);
    window.SetForceClose();
}

TEST(Program, OneInstancePerServiceName)
{
    TempFolder first, second;
    std::string name = "OVCfgOnce" + std::to_string(::getpid());
    for (TempFolder* folder : {&first, &second}) {
        Link(fs::path(OV_BINARY_DIR) / "config/OVCloudServiceConfig", *folder / "OVCloudServiceConfig");
        TempFolder::WriteFile(*folder / "ovcloudservice.ini", "[general]\nServicename=" + name + "\n");
    }
    pid_t running = Spawn(first / "OVCloudServiceConfig");
    ASSERT_GT(running, 0);
    EXPECT_EQ(WaitExit(running, std::chrono::milliseconds(1500)), -1);  // keeps running
    pid_t again = Spawn(second / "OVCloudServiceConfig");
    EXPECT_EQ(WaitExit(again, std::chrono::seconds(20)), 0);             // same name: ends at once
    TempFolder::WriteFile(second / "ovcloudservice.ini", "[general]\nServicename=" + name + "B\n");
    pid_t other = Spawn(second / "OVCloudServiceConfig");
    EXPECT_EQ(WaitExit(other, std::chrono::milliseconds(1500)), -1);    // another name runs beside it
    for (pid_t pid : {running, other}) {
        ::kill(pid, SIGTERM);                                               // closes without the question
        EXPECT_EQ(WaitExit(pid, std::chrono::seconds(20)), 0);
    }
}
