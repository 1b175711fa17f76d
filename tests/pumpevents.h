// Runs the Qt event loop until a condition holds or the time is up; true when it holds.
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

template <class F>
bool PumpUntil(F Done, int Ms = 5000) {
  QElapsedTimer t;
  t.start();
  while (!Done() && t.elapsed() < Ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return Done();
}
