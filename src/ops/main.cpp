// clicker-ops: the operator server the game talks to (see ops/server.h).
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "base/log.h"
#include "ops/backup_command.h"
#include "ops/console/auth.h"
#include "ops/flags.h"
#include "ops/server.h"
#include "ops/storage/import_command.h"
#include "ops/storage/migrate_command.h"
#include "text/texts.h"

int main(int argc, char** argv) {
  using namespace clicker;
  ops::OpsOptions options = ops::DefaultOptions([](const char* name) { return std::getenv(name); });
  ops::FlagsResult flags = ops::ParseOpsFlags(argc, argv, options);
  // No run asked for: the message goes to stdout when the code is 0 and to stderr otherwise, and
  // the code becomes the exit status.
  if (!flags.run) {
    std::fputs(flags.message.c_str(), flags.code == 0 ? stdout : stderr);
    std::fputc('\n', flags.code == 0 ? stdout : stderr);
    return flags.code;
  }
  // The one-shot commands are tried in this order and the first one set wins. Each returns its
  // exit status before the signal mask and the server are set up.
  if (flags.migrate) return ops::RunMigrateCommand(*flags.migrate, std::cout, std::cerr);
  if (flags.import_into) return ops::RunImportCommand(options.data_dir, *flags.import_into, std::cout, std::cerr);
  if (flags.payouts) return ops::RunPayoutsCommand(*flags.payouts, std::cout, std::cerr);
  if (flags.operators) {
    using Kind = ops::OperatorCommand::Kind;
    const ops::OperatorCommand& command = *flags.operators;
    // Every case returns. A new Kind without a case would drop out of the switch and go on towards
    // starting the server.
    switch (command.kind) {
      case Kind::kAdd:
        return ops::console::RunAddOperator(options.data_dir, command.name, command.role, std::cin, std::cout,
                                            std::cerr, options.database);
      case Kind::kList: return ops::console::RunListOperators(options.data_dir, std::cout, std::cerr, options.database);
      case Kind::kDisable:
      case Kind::kEnable:
      case Kind::kRemove: {
        // The last branch takes whatever is neither kDisable nor kEnable, so another case label
        // added to this group needs its own branch here, or it would remove the operator.
        const auto action = command.kind == Kind::kDisable  ? ops::console::OperatorAction::kDisable
                            : command.kind == Kind::kEnable ? ops::console::OperatorAction::kEnable
                                                            : ops::console::OperatorAction::kRemove;
        return ops::console::RunOperatorAction(options.data_dir, action, command.name, std::cout, std::cerr,
                                               options.database);
      }
    }
  }
  if (flags.backup) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return ops::RunBackupCommand(options.data_dir, *flags.backup,
                                 std::chrono::duration_cast<std::chrono::microseconds>(now).count(), std::cout,
                                 std::cerr);
  }

  // Blocked before any thread starts, so only sigwait below sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  // A write to a peer that has gone then fails with EPIPE instead of ending the process.
  signal(SIGPIPE, SIG_IGN);

  // Made after the mask is set, since a thread inherits the mask of the one that creates it.
  ops::OpsServer server(options);
  try {
    server.Start();
  } catch (const std::exception& e) {
    Log::Error(texts::OpsCannotStart(e.what()));
    return 1;
  }
  for (;;) {
    int received = 0;
    // sigwait returns an error number and then leaves no signal to act on, so the wait starts
    // again.
    if (sigwait(&signals, &received) != 0) continue;
    if (received == SIGHUP) {
      server.ReloadConfig();  // at once, without waiting for the next look
      continue;
    }
    Log::Info(texts::OpsSignal(received == SIGINT ? "SIGINT" : "SIGTERM"));
    break;
  }
  // Runs on the main thread and not in a signal handler, so it may take locks and wait.
  server.Stop();
  return 0;
}
