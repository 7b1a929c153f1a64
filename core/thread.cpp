/*
 * Forwards each thread operation to the platform thread, and the static Entry trampoline runs the
 * virtual Run().
 */
#include "core/thread.h"

zThread::~zThread() { Close(); }

bool zThread::Create() { return m_thread.Create(&zThread::Entry, this); }

bool zThread::Resume() { return m_thread.Resume(); }

bool zThread::Suspend() { return m_thread.Suspend(); }

void zThread::Wait() {
    if (IsCreated()) m_thread.Join();
}

void zThread::Close() { m_thread.Close(); }

bool zThread::SetPriority(int priority) { return m_thread.SetPriority(priority); }

// self is the zThread passed by Create; Run's result becomes exit code 1 or 0.
int zThread::Entry(void* self) { return static_cast<zThread*>(self)->Run() ? 1 : 0; }
