// Every window of the program built once, without a database, and a walk over their widgets.
#pragma once

#include "app/u_fMenuEMCS.h"
#include "data/u_dmCon.h"
#include "data/u_frmLogin.h"
#include "declarations/u_fEmcsDeclA47.h"
#include "excise/u_fEmcsArticole.h"
#include "excise/u_fEmcsFacturiFurnizor.h"

#include <QWidget>

#include <initializer_list>

namespace korvat::test {

struct EveryWindow {
    TfMenuEMCS menu;
    TdmCon dmCon{TdmCon::Settings{}};
    TfrmLogin login{dmCon, &menu};
    TfEmcsDeclA47 declaration{dmCon, &menu};
    TfEmcsFacturiFurnizor invoices{dmCon, &menu};
    TfEmcsArticole articles{dmCon, &menu};

    // Calls visit(window, widget) for each widget of each window; widgets of another top-level window
    // parented to one of them (the save dialog, a combo box's list) are passed over.
    template <typename Visit> void forEachWidget(Visit visit)
    {
        for (QWidget *window : std::initializer_list<QWidget *>{&menu, &login, &declaration, &invoices, &articles})
            for (QWidget *w : window->findChildren<QWidget *>())
                if (w->window() == window)
                    visit(window, w);
    }
};

} // namespace korvat::test
