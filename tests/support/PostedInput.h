// The user's clicks and keys as the window system hands them over: posted to the queue, delivered when the
// thread next takes its events.
#pragma once
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolButton>

// The tool button of Window that stands for Action, or null.
inline QToolButton *ActionButton(const QWidget *Window, const QAction *Action)
{
    for (QToolButton *b : Window->findChildren<QToolButton *>())
        if (b->defaultAction() == Action)
            return b;
    return nullptr;
}

// A left click in the middle of Button, then Key pressed in KeyTarget.
inline void PostClickAndKey(QWidget *Button, QWidget *KeyTarget, Qt::Key Key)
{
    const QPointF at = QRectF(Button->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(Button, new QMouseEvent(type, at, Button->mapToGlobal(at), Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                             : Qt::NoButton,
                                                            Qt::NoModifier));
    QCoreApplication::postEvent(KeyTarget, new QKeyEvent(QEvent::KeyPress, Key, Qt::NoModifier));
}
