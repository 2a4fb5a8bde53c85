/*
 * Runs commands on one command thread, each inside its own store transaction. submit posts a call,
 * durably opens the transaction, run checks the arguments and access and calls the handler, and
 * the answer leaves after the commit. Start steps, minute steps, the vault's tasks and withContext
 * go through the same thread, which keeps their use of ctx_ in order. call, withContext and admit
 * block on a future, so on the command thread itself they would wait forever.
 */
#include "app/core.hpp"

#include <algorithm>
#include <future>

#include "app/register_commands.hpp"
#include "store/vault.hpp"
#include "store/sqlite_store.hpp"
#include "util/log.hpp"

namespace mw {

Core::Core(CoreConfig config) {
  auto vault = std::make_unique<Vault>(std::move(config.store), [this] {
    ctx_.emit("storage-full", json{{"title", "Storage full"},
                                   {"message", "⚠️ The device storage is full — the last change could not be saved. "
                                               "Export a backup and free some space."}});
  });
  // The vault is both the context's store and its vault: store_ owns it and vault_ is a plain
  // pointer to the same object, taken before the move empties `vault`.
  ctx_.vault_ = vault.get();
  ctx_.store_ = std::move(vault);
  ctx_.clock_ = std::move(config.clock);
  ctx_.random_ = std::move(config.random);
  ctx_.content_ = std::move(config.content);
  ctx_.mode_ = std::move(config.mode);
  ctx_.sinkMutex_ = &sinkMutex_;
  // The registry is filled before any thread starts, because the command thread and the ticker
  // read it without a lock.
  registerAllCommands(registry_);
  thread_ = std::make_unique<CommandThread>();
  // Needs thread_ to exist already. Each task the vault schedules gets a transaction of its own on
  // the command thread.
  ctx_.vault_->setScheduler([this](std::function<void()> task) {
    thread_->post([this, task = std::move(task)] { durably(task); });
  });
  // Posted from the constructor, so the start steps are queued ahead of any call. Each has its own
  // transaction, and one that throws is logged without stopping the next.
  thread_->post([this] {
    for (const auto& step : registry_.startSteps()) {
      durably([&] {
        try {
          step(ctx_);
        } catch (const std::exception& e) {
          logLine("core", std::string("a start step failed: ") + e.what());
        }
      });
    }
  });
  if (!registry_.minuteSteps().empty())
    ticker_ = std::thread([this] {
      std::unique_lock lock(tickMutex_);
      // Returns false when a minute passes without a stop, which posts the next round, and true as
      // soon as tickStop_ is set, which ends the thread. The first round therefore comes a minute
      // after construction.
      while (!tickWake_.wait_for(lock, std::chrono::minutes(1), [this] { return tickStop_; })) {
        thread_->post([this] {
          for (const auto& step : registry_.minuteSteps()) {
            durably([&] {
              try {
                step(ctx_);
              } catch (const std::exception& e) {
                logLine("core", std::string("a minute step failed: ") + e.what());
              }
            });
          }
        });
      }
    });
}

std::unique_ptr<Core> Core::openInFolder(const std::filesystem::path& dataDir, std::string mode,
                                         std::shared_ptr<const ContentSource> content, std::string* error) {
  auto store = SqliteStore::open(dataDir / "merrowind.sqlite3", error);
  if (!store) return nullptr;
  CoreConfig config;
  config.store = std::move(store);
  config.content = std::move(content);
  config.mode = std::move(mode);
  return std::make_unique<Core>(std::move(config));
}

Core::~Core() {
  {
    // Setting the flag under the mutex keeps the ticker from missing the wake-up between its check
    // and its sleep.
    std::lock_guard lock(tickMutex_);
    tickStop_ = true;
  }
  tickWake_.notify_all();
  // The ticker posts to thread_, so it must have ended before thread_ is reset. Without minute
  // steps it was never started and is not joinable.
  if (ticker_.joinable()) ticker_.join();
  // Every write was stored when its command answered; the media left to seal is sealed at the
  // next unlock.
  thread_.reset();
}

std::optional<std::string> Core::admit(const Access& access) {
  std::optional<std::string> refusal;
  withContext([&](Context& ctx) { refusal = registry_.admit(access, json::object(), ctx); });
  return refusal;
}

void Core::setEventSink(EventSink sink) {
  std::lock_guard lock(sinkMutex_);
  ctx_.sink_ = std::move(sink);
}

void Core::submit(std::string name, json args, std::function<void(Outcome)> done) {
  thread_->post([this, name = std::move(name), args = std::move(args), done = std::move(done)]() mutable {
    Outcome outcome;
    // If the transaction can't begin, run is never called; if the commit fails, the handler's own
    // answer is discarded. Either way the caller gets the store's message.
    Status stored = durably([&] { outcome = run(name, args); });
    // The answer leaves only once the command's writes are stored.
    done(stored ? std::move(outcome) : Outcome::failure(stored.message));
  });
}

Outcome Core::call(const std::string& name, json args) {
  std::promise<Outcome> promise;
  auto result = promise.get_future();
  // Capturing the promise by reference works because call stays blocked until it is set.
  submit(name, std::move(args), [&promise](Outcome o) { promise.set_value(std::move(o)); });
  return result.get();
}

void Core::withContext(const std::function<void(Context&)>& fn) {
  std::promise<void> done;
  auto finished = done.get_future();
  thread_->post([&] {
    std::exception_ptr thrown;
    durably([&] {
      try {
        fn(ctx_);
      } catch (...) {
        // Carried out of the transaction and rethrown to the waiting caller by finished.get(), so
        // it never unwinds through the command thread.
        thrown = std::current_exception();
      }
    });
    if (thrown) done.set_exception(thrown);
    else done.set_value();
  });
  finished.get();
}

Status Core::durably(const std::function<void()>& fn) {
  Transaction tx(ctx_.store());
  if (!tx.begun()) {
    logLine("core", "a transaction could not begin: " + tx.begun().message);
    return tx.begun();
  }
  fn();
  Status stored = tx.commit();
  if (!stored) {
    logLine("core", "a command's writes could not be stored: " + stored.message);
  }
  return stored;
}

// What a person reads when a handler failed in a way nobody foresaw; the why goes to the log.
std::string somethingWentWrong(const std::string& command) {
  return "Something went wrong. Please try again. (" + command + ")";
}

Outcome Core::run(const std::string& name, json& args) {
  const Command* cmd = registry_.find(name);
  if (!cmd) return Outcome::failure("unknown command `" + name + "`");
  if (args.is_null()) args = json::object();
  if (!args.is_object()) return Outcome::failure("the arguments must be a record");
  // A member set to null is a member not given: no handler ever sees one.
  for (auto it = args.begin(); it != args.end();) it = it->is_null() ? args.erase(it) : std::next(it);
  // Comes after the null members are dropped, so a null argument is judged like one left out.
  if (auto problem = checkArguments(cmd->params, args)) return Outcome::failure(*problem);

  try {
    // Inside the try, so an access rule that throws is answered as a failure and the handler
    // doesn't run.
    if (auto refusal = registry_.admit(cmd->access, args, ctx_)) return Outcome::failure(*refusal);
    return Outcome::success(cmd->handler(args, ctx_));
  } catch (const std::exception& e) {
    logLine("core", "command " + name + " failed: " + e.what());
    return Outcome::failure(somethingWentWrong(name));
  }
}

}  // namespace mw
