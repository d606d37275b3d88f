#pragma once

// Whether the keyboard reaches every entry of a window's menus: the menu bar's titles have
// letters of their own, and each entry of a menu (the menu bar's menus, their submenus and the
// popup given) has an underlined letter that no other entry of that menu shares.

#include <gtest/gtest.h>

#include <QAction>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStringList>

#include <vector>

namespace kavel::test {

inline void ExpectEachMenuEntryHasALetterOfItsOwn(const QMainWindow& window, QMenu* popup) {
    std::vector<QMenu*> menus = {popup};
    QStringList bar;
    for (QAction* action : window.menuBar()->actions()) {
        menus.push_back(action->menu());
        const QString letter = QKeySequence::mnemonic(action->text()).toString();
        EXPECT_FALSE(bar.contains(letter)) << action->text().toStdString();
        bar << letter;
    }
    for (std::size_t i = 0; i < menus.size(); ++i) {
        QMenu* menu = menus[i];
        SCOPED_TRACE(menu->title().toStdString());
        QStringList letters;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            if (action->menu())
                menus.push_back(action->menu());
            const QString letter = QKeySequence::mnemonic(action->text()).toString();
            EXPECT_FALSE(letter.isEmpty()) << action->text().toStdString();
            EXPECT_FALSE(letters.contains(letter)) << action->text().toStdString();
            letters << letter;
        }
    }
}

}  // namespace kavel::test
