#pragma once
// QML's `BrivelSymbol`: one symbol image (SymbolIcons) drawn in a colour, the stand-in for a
// platform symbol shown in a font of a given size and weight.
//     BrivelSymbol { name: "xmark"; color: Theme.light.textPrimary; size: 12; weight: Font.Medium }
// Its implicit size is `size` by `size`; the drawing fills the item's width and height.

#include <QColor>
#include <QQuickPaintedItem>

namespace brivel {

class SymbolImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(BrivelSymbol)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(int weight READ weight WRITE setWeight NOTIFY weightChanged)
    // False when `name` has no icon and the placeholder is shown.
    Q_PROPERTY(bool found READ found NOTIFY nameChanged)
public:
    explicit SymbolImage(QQuickItem* parent = nullptr);

    QString name() const { return symbolName; }
    void setName(const QString& name);
    QColor color() const { return tint; }
    void setColor(const QColor& color);
    qreal size() const { return glyphSize; }
    void setSize(qreal size);
    int weight() const { return fontWeight; }
    void setWeight(int weight);
    bool found() const;

    void paint(QPainter* painter) override;

signals:
    void nameChanged();
    void colorChanged();
    void sizeChanged();
    void weightChanged();

private:
    QString symbolName;
    QColor tint = Qt::black;
    qreal glyphSize = 16;
    int fontWeight = 400;
};

}  // namespace brivel
