// Blocks of member data deflated on worker threads, one per core, and handed back in the order
// they were queued. The caller bounds the memory: it takes a deflated block back before it queues
// a new one once `Full()` says so.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace archive {

// One block and what became of it. `tag` is the caller's, carried through untouched.
struct DeflateBlock {
  std::vector<std::uint8_t> dictionary;  // the data before the block, empty for a member's first
  std::vector<std::uint8_t> input;
  bool last = false;  // ends the member's deflate stream
  std::shared_ptr<void> tag;

  // Set by the worker.
  std::vector<std::uint8_t> output;
  std::uint32_t crc = 0;  // CRC-32 of `input`
  bool ok = false;
  bool done = false;
};

class DeflatePipeline {
 public:
  // `threads` workers (at least one); at most `maxInFlight` blocks queued or being deflated.
  DeflatePipeline(unsigned threads, std::size_t maxInFlight);
  DeflatePipeline(const DeflatePipeline&) = delete;
  DeflatePipeline& operator=(const DeflatePipeline&) = delete;
  // Stops the workers; blocks not taken back are dropped.
  ~DeflatePipeline();

  // One worker per core this machine reports.
  static unsigned DefaultThreads();

  // An empty block, reused when one was given back.
  std::unique_ptr<DeflateBlock> NewBlock();
  void Recycle(std::unique_ptr<DeflateBlock> block);

  bool Full() const;
  bool Empty() const;

  // Queues a filled block. The caller checks Full() first.
  void Submit(std::unique_ptr<DeflateBlock> block);

  // The oldest queued block once it is deflated: waits for it when `wait`, else returns null
  // when it is not ready. Null when nothing is queued.
  std::unique_ptr<DeflateBlock> TakeOldest(bool wait);

 private:
  void Work();

  const std::size_t maxInFlight_;
  mutable std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable blockDone_;
  std::deque<std::unique_ptr<DeflateBlock>> inOrder_;  // every block in flight, oldest first
  std::deque<DeflateBlock*> pending_;                  // those no worker has taken yet
  std::vector<std::unique_ptr<DeflateBlock>> spare_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace archive
