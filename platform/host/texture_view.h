#pragma once

// Paints the last frame presented to a texture sink, scaled to the view, straight from the
// sink's memory.

#include "texture_sink.h"

#include <QWidget>

#include <memory>

namespace host {

class TextureView : public QWidget
{
    Q_OBJECT

public:
    explicit TextureView(std::shared_ptr<TextureSink> sink, QWidget* parent = nullptr);
    ~TextureView() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<TextureSink> m_sink;
};

} // namespace host
