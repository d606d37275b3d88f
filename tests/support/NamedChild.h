#pragma once

// Finds a window's controls the way a user names them: by their object names ("btnStart",
// "actStart"), wherever they sit under the window.

#include <QObject>
#include <QString>

#include <stdexcept>

namespace kavel::test {

// The child of parent (at any depth) of type T named name. Throws when there is none, so the
// test fails with the name rather than crashing on a null pointer.
template <class T>
T* Named(const QObject& parent, const QString& name) {
    T* found = parent.findChild<T*>(name);
    if (!found)
        throw std::runtime_error("no " + std::string(T::staticMetaObject.className()) + " named " +
                                 name.toStdString() + " in " + parent.objectName().toStdString());
    return found;
}

}  // namespace kavel::test
