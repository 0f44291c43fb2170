/*
 * Runs deflate jobs on worker threads. Submit puts each block both in inOrder_, which owns it and
 * fixes the order of hand-back, and in pending_, from which a free worker takes it. The worker
 * deflates and checksums the block outside the lock and then marks it done. TakeOldest releases
 * blocks only from the front of inOrder_, so a finished later block waits behind an unfinished
 * earlier one, and spent blocks come back through Recycle for NewBlock to reuse.
 */
#include "archive/deflate_pipeline.h"

#include <zlib.h>

#include "archive/block_deflater.h"

namespace archive {

DeflatePipeline::DeflatePipeline(unsigned threads, std::size_t maxInFlight)
    : maxInFlight_(maxInFlight == 0 ? 1 : maxInFlight) {
  if (threads == 0) threads = 1;
  workers_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

DeflatePipeline::~DeflatePipeline() {
  {
    std::lock_guard lock(mutex_);
    // Workers test stopping_ before pending_, so queued blocks are left undeflated, and each
    // worker returns once it has finished the block it holds.
    stopping_ = true;
  }
  workReady_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

unsigned DeflatePipeline::DefaultThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

std::unique_ptr<DeflateBlock> DeflatePipeline::NewBlock() {
  std::lock_guard lock(mutex_);
  if (spare_.empty()) return std::make_unique<DeflateBlock>();
  std::unique_ptr<DeflateBlock> block = std::move(spare_.back());
  spare_.pop_back();
  return block;
}

void DeflatePipeline::Recycle(std::unique_ptr<DeflateBlock> block) {
  if (block == nullptr) return;
  block->dictionary.clear();
  block->input.clear();
  block->output.clear();
  block->tag.reset();
  block->last = block->ok = block->done = false;
  block->crc = 0;
  std::lock_guard lock(mutex_);
  // Keep no more spares than can ever be in use at once.
  if (spare_.size() < maxInFlight_ + 2) spare_.push_back(std::move(block));
}

bool DeflatePipeline::Full() const {
  std::lock_guard lock(mutex_);
  return inOrder_.size() >= maxInFlight_;
}

bool DeflatePipeline::Empty() const {
  std::lock_guard lock(mutex_);
  return inOrder_.empty();
}

void DeflatePipeline::Submit(std::unique_ptr<DeflateBlock> block) {
  {
    std::lock_guard lock(mutex_);
    pending_.push_back(block.get());
    inOrder_.push_back(std::move(block));
  }
  workReady_.notify_one();
}

std::unique_ptr<DeflateBlock> DeflatePipeline::TakeOldest(bool wait) {
  std::unique_lock lock(mutex_);
  if (inOrder_.empty()) return nullptr;
  if (!inOrder_.front()->done) {
    if (!wait) return nullptr;
    blockDone_.wait(lock, [this] { return inOrder_.front()->done; });
  }
  std::unique_ptr<DeflateBlock> block = std::move(inOrder_.front());
  inOrder_.pop_front();
  return block;
}

void DeflatePipeline::Work() {
  BlockDeflater deflater;
  for (;;) {
    DeflateBlock* block = nullptr;
    {
      std::unique_lock lock(mutex_);
      workReady_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      if (stopping_) return;
      block = pending_.front();
      pending_.pop_front();
    }
    block->ok = deflater.Deflate(block->dictionary, block->input, block->last, block->output);
    block->crc = static_cast<std::uint32_t>(
        crc32(0L, block->input.data(), static_cast<uInt>(block->input.size())));
    {
      // Setting done under the mutex publishes output, crc and ok to the thread waiting in
      // TakeOldest.
      std::lock_guard lock(mutex_);
      block->done = true;
    }
    blockDone_.notify_all();
  }
}

}  // namespace archive
