#include "shell/app_icon.h"

#include <functional>
#include <string>
#include <system_error>

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QWidget>
#include <QtEndian>

#include "platform/app_identity.h"
#include "shell/brand_images.h"
#include "shell/config.h"
#include "shell/work_pool.h"
#include "store/app_settings.h"

namespace quarvel::shell {

namespace fs = std::filesystem;

namespace {

constexpr const char* ICO_FILE = "app_icon.ico";

QString qpath(const fs::path& path) { return QString::fromStdU16String(path.u16string()); }

void put_u8(QByteArray& out, int value) { out.append(static_cast<char>(value & 0xFF)); }

void put_u16(QByteArray& out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put_u32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

std::optional<QImage> read_logo(const fs::path& logo) {
    QImage image;
    if (!image.load(qpath(logo))) return std::nullopt;
    return image;
}

std::vector<QImage> icon_images(const QImage& logo) {
    // Converted once, not once per size.
    const QImage source = logo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<QImage> images;
    for (int size : APP_ICON_SIZES) {
        QImage image = fit_image(source, {size, size}, 1.0);
        image.setDevicePixelRatio(1.0);
        images.push_back(image.convertToFormat(QImage::Format_ARGB32));
    }
    return images;
}

// Every image of an ICO file, in its order; none when Qt cannot read the file.
std::vector<QImage> ico_images(const fs::path& ico) {
    std::vector<QImage> images;
    if (!QImageReader::supportedImageFormats().contains("ico")) return images;
    QImageReader reader(qpath(ico), "ico");
    do {
        QImage image = reader.read();
        if (image.isNull()) break;
        images.push_back(std::move(image));
    } while (reader.jumpToNextImage());
    return images;
}

QIcon icon_of(const std::vector<QImage>& images) {
    QIcon icon;
    for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

// The icon once made, for every later window; UI thread only.
std::optional<QIcon>& made_icon() {
    static std::optional<QIcon> icon;
    return icon;
}

void give_icon(QWidget* window, const QIcon& icon) {
    if (window == nullptr || icon.isNull()) return;
    window->setWindowIcon(icon);
    // Later windows (message boxes Qt makes itself) take the application's icon.
    if (QGuiApplication::windowIcon().isNull()) QGuiApplication::setWindowIcon(icon);
}

bool is_fresh(const fs::path& ico, const fs::path& logo) {
    std::error_code error;
    const auto ico_time = fs::last_write_time(ico, error);
    if (error) return false;
    const auto logo_time = fs::last_write_time(logo, error);
    return !error && ico_time >= logo_time;
}

}  // namespace

QByteArray ico_file(const std::vector<QImage>& images) {
    std::vector<QByteArray> pngs;
    for (const QImage& image : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        pngs.push_back(png);
    }
    constexpr int HEADER = 6;
    constexpr int ENTRY = 16;
    QByteArray out;
    put_u16(out, 0);  // reserved
    put_u16(out, 1);  // an icon, not a cursor
    put_u16(out, static_cast<quint16>(images.size()));
    quint32 offset = HEADER + ENTRY * static_cast<quint32>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        put_u8(out, images[i].width() >= 256 ? 0 : images[i].width());  // 0 stands for 256
        put_u8(out, images[i].height() >= 256 ? 0 : images[i].height());
        put_u8(out, 0);    // no palette
        put_u8(out, 0);    // reserved
        put_u16(out, 1);   // colour planes
        put_u16(out, 32);  // bits per pixel
        put_u32(out, static_cast<quint32>(pngs[i].size()));
        put_u32(out, offset);
        offset += static_cast<quint32>(pngs[i].size());
    }
    for (const QByteArray& png : pngs) out.append(png);
    return out;
}

namespace {

// Written aside and moved over the old file, so a crash never leaves half an icon.
bool write_ico(const fs::path& config_dir, const fs::path& ico, const std::vector<QImage>& images) {
    std::error_code error;
    fs::create_directories(config_dir, error);
    if (error) return false;
    QSaveFile file(qpath(ico));
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(ico_file(images));
    return file.commit();
}

}  // namespace

std::optional<fs::path> get_or_build_app_icon_ico(const fs::path& config_dir, const fs::path& logo) {
    const fs::path ico = config_dir / ICO_FILE;
    if (is_fresh(ico, logo)) return ico;
    const std::optional<QImage> source = read_logo(logo);
    if (!source || !write_ico(config_dir, ico, icon_images(*source))) return std::nullopt;
    return ico;
}

std::optional<fs::path> get_or_build_app_icon_ico() {
    return get_or_build_app_icon_ico(store::config_dir(), config::logo_large_path());
}

namespace {

// `read_source` gives the logo's picture when the cache has to be built.
std::vector<QImage> icon_images_from(const fs::path& config_dir, const fs::path& logo,
                                     const std::function<std::optional<QImage>()>& read_source) {
    const fs::path ico = config_dir / ICO_FILE;
    if (is_fresh(ico, logo)) {
        std::vector<QImage> images = ico_images(ico);
        if (!images.empty()) return images;
    }
    const std::optional<QImage> source = read_source();
    if (!source) return {};
    // The pictures just written are the ones the file holds: they are not read back.
    std::vector<QImage> images = icon_images(*source);
    write_ico(config_dir, ico, images);
    return images;
}

// The product's own logo, shared with the screens that show it: decoded once.
std::vector<QImage> product_icon_images(const fs::path& config_dir) {
    return icon_images_from(config_dir, config::logo_large_path(), [] { return logo_picture(); });
}

}  // namespace

std::vector<QImage> app_icon_images(const fs::path& config_dir, const fs::path& logo) {
    return icon_images_from(config_dir, logo, [&logo] { return read_logo(logo); });
}

QIcon build_app_icon(const fs::path& config_dir, const fs::path& logo) {
    return icon_of(app_icon_images(config_dir, logo));
}

void apply_app_icon(QWidget* window) {
    // Built once, the first time a window asks.
    if (!made_icon()) made_icon() = icon_of(product_icon_images(store::config_dir()));
    give_icon(window, *made_icon());
}

void apply_app_icon_soon(QWidget* window, WorkPool& pool) {
    if (made_icon()) return give_icon(window, *made_icon());
    pool.submit([target = QPointer<QWidget>(window), config_dir = store::config_dir()] {
        std::vector<QImage> images = product_icon_images(config_dir);
        QCoreApplication* loop = QCoreApplication::instance();
        if (!loop) return;
        QMetaObject::invokeMethod(
            loop,
            [target, images = std::move(images)] {
                // A dialog that asked meanwhile made the icon already.
                if (!made_icon()) made_icon() = icon_of(images);
                if (target) give_icon(target, *made_icon());
            },
            Qt::QueuedConnection);
    });
}

void apply_windows_taskbar_identity() {
    platform::set_app_user_model_id(std::string(config::APP_NAME) + "." + std::string(config::APP_VERSION));
}

}  // namespace quarvel::shell
