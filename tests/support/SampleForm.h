// A small form with two edits inside a container, for the tests of focus and activation.
#pragma once

#include "toolkit/Form.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace testsupport {

class Sample : public toolkit::Form {
 public:
  Sample() {
    auto* layout = new QVBoxLayout(this);
    outside = new QLineEdit(this);
    box = new QWidget(this);
    auto* inner = new QVBoxLayout(box);
    first = new QLineEdit(box);
    second = new QLineEdit(box);
    inner->addWidget(first);
    inner->addWidget(second);
    layout->addWidget(outside);
    layout->addWidget(box);
  }
  QLineEdit* outside;
  QWidget* box;
  QLineEdit* first;
  QLineEdit* second;
};

}  // namespace testsupport
