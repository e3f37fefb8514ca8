#include "ui/pager.h"

#include <QStackedLayout>

Pager::Pager(QWidget* parent)
    : QWidget(parent)
    , m_stack(new QStackedLayout(this)) {
    connect(m_stack, &QStackedLayout::currentChanged, this, &Pager::currentChanged);
}

void Pager::addPage(QWidget* page) {
    m_stack->addWidget(page);
}

int Pager::count() const {
    return m_stack->count();
}

QWidget* Pager::page(int index) const {
    return m_stack->widget(index);
}

int Pager::currentIndex() const {
    return m_stack->currentIndex();
}

void Pager::setCurrentIndex(int index, bool) {
    m_stack->setCurrentIndex(index);
}
