/*
 * Holds the installed tree host behind TreeHost; while none is installed, one headless host built
 * on first use answers.
 */
#include "document/treehost.h"

#include "document/headlesshost.h"

THeadlessTreeHost& HeadlessTreeHost() {
  static THeadlessTreeHost host;
  return host;
}

namespace {
ITreeHost* g_host = nullptr;
}

ITreeHost& TreeHost() { return g_host ? *g_host : HeadlessTreeHost(); }

ITreeHost* SetTreeHost(ITreeHost* Host) {
  ITreeHost* old = g_host;
  g_host = Host;
  return old;
}
