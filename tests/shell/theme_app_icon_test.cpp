#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include <QFile>
#include <QImage>
#include <QtEndian>

#include "shell/app_icon.h"
#include "shell/config.h"
#include "theme_test_app.h"

namespace quarvel::shell {
namespace {

namespace fs = std::filesystem;

class AppIcon : public ::testing::Test {
protected:
    void SetUp() override {
        testing::theme_test_app();
        dir_ = fs::temp_directory_path() / ("quarvel_icon_" + std::to_string(QCoreApplication::applicationPid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "assets");
        logo_ = dir_ / "assets" / "logo_large.png";
        fs::copy_file(config::logo_large_path(), logo_);
        config_ = dir_ / "home" / ".quarvel";
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string contents(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path dir_;
    fs::path logo_;
    fs::path config_;
};

TEST_F(AppIcon, IcoFileListsEverySizeAsAPngEntry) {
    std::vector<QImage> images;
    for (int size : APP_ICON_SIZES) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(QColor(10, 20, 30, 40));
        images.push_back(image);
    }
    const QByteArray ico = ico_file(images);
    const auto* bytes = reinterpret_cast<const uchar*>(ico.constData());
    ASSERT_GE(ico.size(), 6 + 16 * 7);
    EXPECT_EQ(qFromLittleEndian<quint16>(bytes + 2), 1);
    ASSERT_EQ(qFromLittleEndian<quint16>(bytes + 4), 7);
    for (int i = 0; i < 7; ++i) {
        const uchar* entry = bytes + 6 + 16 * i;
        const int side = entry[0] == 0 ? 256 : entry[0];
        EXPECT_EQ(side, APP_ICON_SIZES[i]);
        EXPECT_EQ(entry[1], entry[0]);
        EXPECT_EQ(qFromLittleEndian<quint16>(entry + 6), 32);
        const quint32 length = qFromLittleEndian<quint32>(entry + 8);
        const quint32 offset = qFromLittleEndian<quint32>(entry + 12);
        ASSERT_LE(offset + length, static_cast<quint32>(ico.size()));
        const QImage decoded = QImage::fromData(ico.mid(offset, length), "PNG");
        EXPECT_EQ(decoded.size(), QSize(side, side));
        EXPECT_EQ(decoded.pixelColor(0, 0).alpha(), 40);
    }
}

TEST_F(AppIcon, BuildsTheCacheAndReusesItWhileItIsNotOlderThanTheLogo) {
    const auto ico = get_or_build_app_icon_ico(config_, logo_);
    ASSERT_TRUE(ico.has_value());
    EXPECT_EQ(*ico, config_ / "app_icon.ico");
    const std::string built = contents(*ico);
    EXPECT_EQ(qFromLittleEndian<quint16>(built.data() + 4), 7);

    // As new as the logo: reused untouched.
    { std::ofstream(*ico, std::ios::binary | std::ios::trunc) << "kept"; }
    fs::last_write_time(*ico, fs::last_write_time(logo_));
    EXPECT_EQ(get_or_build_app_icon_ico(config_, logo_), ico);
    EXPECT_EQ(contents(*ico), "kept");

    // Older than the logo: rebuilt.
    fs::last_write_time(*ico, fs::last_write_time(logo_) - std::chrono::hours(1));
    EXPECT_EQ(get_or_build_app_icon_ico(config_, logo_), ico);
    EXPECT_EQ(contents(*ico), built);
}

TEST_F(AppIcon, WithoutALogoThereIsNoIconAndWindowsKeepTheDefault) {
    const fs::path missing = dir_ / "assets" / "missing.png";
    EXPECT_FALSE(get_or_build_app_icon_ico(config_, missing).has_value());
    EXPECT_FALSE(fs::exists(config_ / "app_icon.ico"));
    EXPECT_TRUE(build_app_icon(config_, missing).isNull());
}

TEST_F(AppIcon, WindowIconCarriesTheSmallAndLargeSizes) {
    const QIcon icon = build_app_icon(config_, logo_);
    ASSERT_FALSE(icon.isNull());
    const QList<QSize> sizes = icon.availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    EXPECT_TRUE(sizes.contains(QSize(256, 256)));
}

}  // namespace
}  // namespace quarvel::shell
