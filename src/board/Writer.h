// The threads that store posts. A post is answered only after its commit,
// and a commit waits for the disk (SQLite's synchronous=FULL, PostgreSQL's
// own flush): each writer therefore commits every post waiting for it in one
// transaction, so that one wait for the disk serves them all.
#pragma once

#include "board/Store.h"
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

class CWriter
{
  public:
    // `writers` threads, each with a connection of its own, committing up to
    // `batch` posts at a time; at most `queueLimit` posts wait. With
    // `checkpoints`, one more thread copies SQLite's log into its database
    // every second.
    CWriter(const std::string& url, size_t writers, size_t batch, size_t queueLimit,
            bool checkpoints);
    ~CWriter();
    CWriter(const CWriter&) = delete;
    CWriter& operator=(const CWriter&) = delete;

    // Stores `post` and returns once it is committed. False when it was not
    // stored: the database failed (then `error` says how, for the log) or
    // too many posts are waiting.
    // `stored` says what became of a post that was.
    bool Store(const Post& post, Stored& stored, std::string& error);

  private:
    struct Job {
        const Post* post;
        Stored* stored;
        std::promise<std::string> done; // "" once committed, else why not
    };
    void Loop();
    void Checkpoints();

    std::string m_url;
    size_t m_batch;
    size_t m_queueLimit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // The checkpointing thread's own: a post's wake-up must reach a writer.
    std::condition_variable m_stop;
    std::deque<Job*> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};
