// Answers a modal dialog from code: once the dialog's loop runs, the
// answer finds the modal form, lets the test fill and close it, and closes
// it with Cancel when the test did not, so a failed check never leaves the
// loop waiting.
#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

template <class Form> void answerModal(std::function<void(Form&)> fill) {
    QTimer::singleShot(0, [fill] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* f = dynamic_cast<Form*>(modal);
        EXPECT_NE(f, nullptr) << "the expected dialog is not the modal window";
        if (f) fill(*f);
        if (modal && modal->isVisible()) modal->close();
    });
}

// Replaces an edit's text by typed keys, as a user would.
inline void typeInto(QLineEdit* e, const char* text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
}

inline void clickOK(QPushButton* ok) {
    QTest::mouseClick(ok, Qt::LeftButton);
}
