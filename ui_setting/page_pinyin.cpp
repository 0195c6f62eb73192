// SPDX-License-Identifier: GPL-2.0-or-later
#include "page_pinyin.h"

#include <QFontMetricsF>
#include <QGridLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

#include "my_checkbox.h"
#include "ui_page_pinyin.h"

namespace
{
constexpr int kFullPinyin = 1;
// A shuangpin scheme is stored as its index in combo_sp plus this offset.
constexpr int kShuangpinBase = 2;

// Fuzzy sound pairs in bit order: the box of pair i stands for bit i.
const char* const kFuzzyPairs[] = {
    "c=ch(藏=长)",
    "s=sh(四=十)",
    "z=zh(咋=扎)",
    "n=l(蓝=南)",
    "f=h(福=胡)",
    "r=l(然=兰)",
    "an=ang(严=阳)",
    "en=eng(嫩=能)",
    "in=ing(今=经)",
    "ian=iang(闲=想)",
    "uan=uang(转=装)",
};
constexpr int kFuzzyPairCount = int(sizeof(kFuzzyPairs) / sizeof(kFuzzyPairs[0]));
constexpr int kFuzzyColumns = 3;

const char kResumeStyleOn[] = "border-style: none;color:rgb(0,0,220)";
const char kResumeStyleOff[] = "border-style: none;color:gray";

// The bit a fuzzy-pair box stands for, or -1 for an object that is not one.
int fuzzy_bit(const QObject* box)
{
    if (!box) {
        return -1;
    }
    bool ok = false;
    const int bit = box->objectName().toInt(&ok);
    return ok && bit >= 0 && bit < kFuzzyPairCount ? bit : -1;
}
} // namespace

PagePinyin::PagePinyin(VelkaPinyinConfig& config, QWidget* parent)
    : PageParent(config, parent)
    , ui(new Ui_PagePinyin)
    , mohu_widget(nullptr)
    , m_pairsFitted(false)
{
    ui->setupUi(this);

    mohu_widget = new QWidget(this);
    mohu_widget->move(21, 153);

    auto* grid = new QGridLayout();
    grid->setVerticalSpacing(16);
    grid->setHorizontalSpacing(5);
    grid->setContentsMargins(0, 0, 0, 0);
    mohu_widget->setLayout(grid);

    // Tab visits the pairs row by row between 常见模糊音 above them and
    // 恢复默认 below them; made after the form, they would come last.
    QWidget* previous = ui->cb_mohu;
    for (int bit = 0; bit < kFuzzyPairCount; ++bit) {
        // Made inside the page: a box made without a parent is styled once as
        // a window of its own and again when the layout moves it in.
        auto* box = new MyCheckBox(QString::fromUtf8(kFuzzyPairs[bit]), mohu_widget);
        box->setObjectName(QString::number(bit));
        box->setAccessibleDescription(tr("常见模糊音"));
        grid->addWidget(box, bit / kFuzzyColumns, bit % kFuzzyColumns);
        connect(box, SIGNAL(stateChanged(int)), this, SLOT(mohu_item_check(int)));
        setTabOrder(previous, box);
        previous = box;
    }
    setTabOrder(previous, ui->btn_resume);

    init(m_config);
}

void PagePinyin::showEvent(QShowEvent* event)
{
    // Before the first paint, so the pairs are never seen at another size.
    if (!m_pairsFitted) {
        m_pairsFitted = true;
        fit_fuzzy_pairs();
    }
    PageParent::showEvent(event);
}

void PagePinyin::fit_fuzzy_pairs()
{
    // The grid is laid out for the guide's own narrow face. A wider fallback
    // face would push the last column past the page's right edge and cut
    // its text off, so the pairs' text shrinks, in half points, to at most a
    // quarter smaller, until the grid keeps the same margin on the right as
    // on the left.
    // Every new size costs a font match and a shaping of all the pairs, the
    // bulk of the page's start-up, so the size is worked out from the text
    // widths at the current size: only the text part of the grid's width
    // scales with the font. Hinted glyphs keep that from being exact; the
    // check after it steps down further in the rare case it is not enough.
    // Each box has a style sheet of its own, so a font set on the grid would
    // not reach it: the boxes get the smaller font one by one.
    mohu_widget->ensurePolished();
    const QList<QCheckBox*> boxes = mohu_widget->findChildren<QCheckBox*>();
    const int room = width() - 2 * mohu_widget->x();
    const int wide = mohu_widget->sizeHint().width();
    QFont font = mohu_widget->font();
    const qreal size = font.pointSizeF();
    if (wide > room && size > 0 && !boxes.isEmpty()) {
        // The widest text of each column decides that column's width.
        const QFontMetricsF metrics(boxes.first()->font());
        qreal widest[kFuzzyColumns] = {};
        for (const QCheckBox* box : boxes) {
            qreal& column = widest[fuzzy_bit(box) % kFuzzyColumns];
            column = std::max(column, metrics.horizontalAdvance(box->text()));
        }
        const qreal text = std::accumulate(std::begin(widest), std::end(widest), qreal(0));
        const qreal fixed = wide - text;

        // The toolkit draws a point size at a whole number of pixels, so the
        // text widths follow the pixel size; several half points share one.
        const qreal dpi = mohu_widget->logicalDpiY();
        auto pixels = [dpi](qreal points) { return qRound(std::floor(points * dpi / 72 * 100 + 0.5) / 100); };
        const qreal fittingPixels = text > 0 ? pixels(size) * (room - fixed) / text : 0;

        // Half-point steps below the current size, no lower than three
        // quarters of it: the first whose pixel size fits.
        const int lastStep = static_cast<int>(std::floor(size * 0.25 / 0.5));
        int step = std::min(1, lastStep);
        while (step < lastStep && pixels(size - 0.5 * step) > fittingPixels)
            ++step;
        for (;;) {
            font.setPointSizeF(size - 0.5 * step);
            for (QCheckBox* box : boxes)
                box->setFont(font);
            mohu_widget->layout()->invalidate();
            if (step >= lastStep || mohu_widget->sizeHint().width() <= room)
                break;
            // On to the next smaller pixel size.
            const int shown = pixels(size - 0.5 * step);
            while (step < lastStep && pixels(size - 0.5 * step) >= shown)
                ++step;
        }
    }
    mohu_widget->adjustSize();
}

PagePinyin::~PagePinyin()
{
    delete ui;
}

void PagePinyin::init(const VelkaPinyinConfig& config)
{
    // The buttons and boxes are connected by name already: the states set here
    // write the record through their slots, and the steps rely on that order.
    const int scheme = config.m_pinyinInputScheme;
    const int lastScheme = kShuangpinBase + ui->combo_sp->count() - 1;
    const bool known = scheme >= kFullPinyin && scheme <= lastScheme;

    if (scheme == kFullPinyin || !known) {
        // A value from a hand-edited file that names no scheme is shown, and
        // kept, as the default full pinyin rather than as a shuangpin choice
        // with an empty list.
        ui->radio_qp->setChecked(true);
        ui->combo_sp->setEnabled(false);
    } else {
        ui->radio_sp->setChecked(true);
        ui->combo_sp->setEnabled(true);
        ui->combo_sp->setCurrentIndex(scheme - kShuangpinBase);
    }
    m_config.m_pinyinInputScheme = known ? config.m_pinyinInputScheme : kFullPinyin;

    ui->cb_show_cloud->setChecked(config.m_doesShowCloudResult);
    m_config.m_doesShowCloudResult = config.m_doesShowCloudResult;

    // Run the slot even when the check did not change, so that the boxes, the
    // restore button and its colour always follow the record.
    ui->cb_mohu->setChecked(config.m_fuzzyPinyinEnable);
    on_cb_mohu_stateChanged(config.m_fuzzyPinyinEnable ? 1 : 0);

    const QList<QCheckBox*> boxes = mohu_widget->findChildren<QCheckBox*>();
    for (QCheckBox* box : boxes) {
        const int bit = fuzzy_bit(box);
        if (bit >= 0) {
            box->setChecked((config.m_fuzzyPinyinOption >> bit) & 1);
        }
    }

    repaint();
}

void PagePinyin::on_radio_sp_toggled(bool checked)
{
    if (!checked) {
        return;
    }
    ui->combo_sp->setEnabled(true);
    ui->combo_sp->setCurrentIndex(0);
    ui->combo_sp->repaint();
    m_config.m_pinyinInputScheme = kShuangpinBase;
}

void PagePinyin::on_radio_qp_toggled(bool checked)
{
    if (!checked) {
        return;
    }
    ui->combo_sp->setCurrentIndex(0);
    ui->combo_sp->setEnabled(false);
    ui->combo_sp->repaint();
    m_config.m_pinyinInputScheme = kFullPinyin;
}

void PagePinyin::on_cb_show_cloud_stateChanged(int checked)
{
    m_config.m_doesShowCloudResult = checked != 0;
}

void PagePinyin::on_btn_resume_clicked()
{
    // Only the eleven pairs return to off; higher bits of the option belong to
    // settings this page does not show and stay as they are.
    const QList<QCheckBox*> boxes = mohu_widget->findChildren<QCheckBox*>();
    for (QCheckBox* box : boxes) {
        box->setChecked(false);
        const int bit = fuzzy_bit(box);
        if (bit >= 0) {
            m_config.m_fuzzyPinyinOption &= ~(1 << bit);
        }
    }
}

void PagePinyin::on_cb_mohu_stateChanged(int checked)
{
    const bool on = checked != 0;
    m_config.m_fuzzyPinyinEnable = on;

    // Switching fuzzy pinyin off keeps the chosen pairs, greyed out, so that
    // switching it on again brings them back.
    const QList<QCheckBox*> boxes = mohu_widget->findChildren<QCheckBox*>();
    for (QCheckBox* box : boxes) {
        box->setEnabled(on);
    }
    ui->btn_resume->setEnabled(on);
    ui->btn_resume->setStyleSheet(QLatin1String(on ? kResumeStyleOn : kResumeStyleOff));
}

void PagePinyin::mohu_item_check(int checked)
{
    const int bit = fuzzy_bit(sender());
    if (bit < 0) {
        return;
    }
    if (checked != 0) {
        m_config.m_fuzzyPinyinOption |= 1 << bit;
    } else {
        m_config.m_fuzzyPinyinOption &= ~(1 << bit);
    }
}

void PagePinyin::on_combo_sp_currentIndexChanged(int index)
{
    m_config.m_pinyinInputScheme = index + kShuangpinBase;
}
