// Base of the work object: a QObject with a meta-object of its own, so that
// later work objects can share it.
#pragma once

#include <QObject>

class KxProtoWorkObject : public QObject {
  Q_OBJECT

 public:
  explicit KxProtoWorkObject(QObject *parent = nullptr) : QObject(parent) {}
};
