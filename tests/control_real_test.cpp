// The control on the real FFmpeg components, on clips made at test time whose
// frame n shows the number n: the measures of an open clip, jumps, steps and
// the film strip on the pixels handed to the host; the second-clip overlay on
// the mixed picture; drawing with the pointer over the video; failures on the
// components' workers and a machine without a sound card. Where two clips blend half and half, a cell of the frame code white in
// one clip only is mid grey; white in both, white; in neither, black.
#include "control/Trelvan.h"
#include "core/TvnError.h"
#include "fakes/ControlProbe.h"
#include "fakes/ErrorFrom.h"
#include "fakes/EventLoopWait.h"
#include "fakes/TestClips.h"
#include "media/Components.h"
#include "media/alsa/AlsaAudioRecorder.h"
#include "platform/Surface.h"

#include <QCoreApplication>
#include <QFile>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tvn;
using namespace tvn::testclips;
using tvn::testing::errorFrom;
using tvn::testing::waitFor;

namespace {

TEST(RealControl, OpensWithItsMeasuresAndShowsTheFramesItIsMovedTo) {
    Trelvan control(Components::defaults());
    control.resize(320, 240);
    QString name = clip(ClipFormat::H264Mp4, {300});
    const auto shownFrame = [&] { return frameNumber(control.TVN_GetFrameAsIPic().image()); };
    ASSERT_EQ(control.TVN_OpenFile(name), 300);
    EXPECT_NEAR(control.TVN_FrameLenMS, 33.333, 0.001);
    EXPECT_NEAR(control.TVN_TotalLenMS, 10000, 1e-6);
    EXPECT_EQ(std::tuple(control.TVN_NumFrames, control.TVN_VideoWidth, control.TVN_VideoHeight, shownFrame()),
              std::tuple(300, 320, 240, 0));
    struct Case { const char* move; int frame; };
    const Case cases[] = {
        {"SetFrame 10", 10}, {"Step", 11}, {"SetPos 1000", 30}, {"SetFrame 299", 299}, {"SetFrame 2", 2}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.move);
        const QString move = QString::fromLatin1(k.move);
        int32_t f = move.section(' ', 1).toInt();
        double pos = f;
        if (move.startsWith("SetFrame")) control.TVN_SetFrame(f);
        else if (move.startsWith("SetPos")) control.TVN_SetPos(pos);
        else control.TVN_StepOneFrame();
        EXPECT_EQ(std::tuple(control.TVN_CurrentFrame, shownFrame()), std::tuple(k.frame, k.frame));
    }

    // The rate the host reads is the one that plays; what is no rate is refused
    // (InvalidCall) and changes nothing.
    struct Rate { double asked, playing; bool refused; };
    for (const Rate r : {Rate{2, 2, false}, {1000, 4, false}, {0.01, 0.1, false}, {0, 0.1, true}, {-1, 0.1, true},
                         {std::nan(""), 0.1, true}, {HUGE_VAL, 0.1, true}}) {
        SCOPED_TRACE(r.asked);
        double rate = r.asked;
        const auto e = errorFrom([&] { control.TVN_SetRate(rate); });
        EXPECT_EQ(e ? e->number() : 0, r.refused ? err::InvalidCall : 0);
        EXPECT_EQ(control.TVN_PlayRate, r.playing);
    }

    // The film strip from frame 40: thumbnails of 106.67 x 80 pixels from x 0, 106.67, 213.33
    // and y 0, 80, 160, each read inside its cell; then the position is back on 40.
    int32_t start = 40;
    control.TVN_SetFrame(start);
    control.TVN_ShowFilmStrip(true);
    ControlProbe probe(control);
    const QImage strip = probe.picture(5).image();
    ASSERT_EQ(strip.size(), QSize(320, 240));
    const int xs[] = {0, 107, 214}, ys[] = {0, 80, 160};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(frameNumber(strip.copy(xs[i % 3], ys[i / 3], 106, 80)), start + i) << i;
    EXPECT_EQ(std::tuple(control.TVN_CurrentFrame, shownFrame(), bool(probe.filmStripPanel()->isEnabled())),
              std::tuple(start, start, true));
}

enum Level { Black = 0, Grey = 1, White = 2 };

// Level of the centre of cell k (4 columns x 3 rows) of a picture.
Level cellLevel(const QImage& image, int k) {
    const int cw = image.width() / 4, ch = image.height() / 3;
    const int x0 = (k % 4) * cw + cw / 3, y0 = (k / 4) * ch + ch / 3;
    int sum = 0, n = 0;
    for (int y = y0; y < y0 + ch / 3; ++y)
        for (int x = x0; x < x0 + cw / 3; ++x, ++n) sum += qGray(image.pixel(x, y));
    const int mean = n ? sum / n : 0;
    return mean < 50 ? Black : mean > 200 ? White : Grey;
}

// A control on the real components, shown at 320 x 240, with a 30-frame clip open.
std::unique_ptr<Trelvan> controlShowing() {
    auto control = std::make_unique<Trelvan>(Components::defaults());
    control->resize(320, 240);
    control->show();
    QString main = clip(ClipFormat::H264Mp4, {.frames = 30, .keyInterval = 10});
    EXPECT_EQ(control->TVN_OpenFile(main), 30);
    return control;
}

// The control above with a second 30-frame clip overlaid, the main clip mirrored first if asked.
std::unique_ptr<Trelvan> overlaid(bool mirrorMain) {
    auto control = controlShowing();
    if (mirrorMain) control->TVN_FlipVideo(1);
    QString second = clip(ClipFormat::H264Mp4, {.frames = 30, .fps = 25, .keyInterval = 10});
    control->TVN_Overlay(second);
    EXPECT_TRUE(ControlProbe(*control).state().overlaySources.overlayActive);
    return control;
}

// Waits until the mixed picture shows the expected cell levels.
::testing::AssertionResult shows(Trelvan& control, const std::map<int, Level>& cells) {
    QImage last;
    const bool ok = waitFor(
        [&] {
            last = control.TVN_GetFrameAsIPic().image();
            if (last.isNull()) return false;
            for (const auto& [k, level] : cells)
                if (cellLevel(last, k) != level) return false;
            return true;
        },
        3000);
    if (ok) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "cells:";
    for (int k = 0; k < 12 && !last.isNull(); ++k) failure << ' ' << cellLevel(last, k);
    return failure;
}

TEST(RealOverlay, SecondClipBlendsMovesOnItsOwnMirrorsAndTakesTheOpacityAndPlaceAdjusted) {
    const auto owner = overlaid(false);
    Trelvan& control = *owner;
    // Both on frame 0: only the markers (cell 11) are white.
    EXPECT_TRUE(shows(control, {{0, Black}, {1, Black}, {11, White}}));
    // Second clip on frame 3 (cells 0 and 1) over main frame 0.
    control.TVN_SetOverlay2Frame(3);
    EXPECT_TRUE(shows(control, {{0, Grey}, {1, Grey}, {2, Black}, {11, White}}));
    // Main clip to frame 5 (cells 0 and 2); the second stays on 3.
    int32_t five = 5;
    control.TVN_SetFrame(five);
    EXPECT_TRUE(shows(control, {{0, White}, {1, Grey}, {2, Grey}, {3, Black}, {11, White}}));
    // Mirrored, the second's cells 0, 1 and its marker move to columns 3, 2 and the bottom left.
    control.TVN_FlipOverlay(true);
    EXPECT_TRUE(shows(control, {{0, Grey}, {1, Black}, {2, White}, {3, Grey}, {8, Grey}, {11, Grey}}));
    control.TVN_FlipOverlay(false);

    const QImage before = control.TVN_GetFrameAsIPic().image();
    ASSERT_FALSE(before.isNull());
    const int w = before.width(), h = before.height();
    const auto mixedFrame = [&] { return frameNumber(control.TVN_GetFrameAsIPic().image()); };
    control.TVN_AdjustOverlay(0, 0, h, w, 100);  // opaque second clip
    EXPECT_TRUE(waitFor([&] { return mixedFrame() == 3; }, 3000)) << mixedFrame();
    control.TVN_AdjustOverlay(0, 0, h, w, 0);  // transparent second clip
    EXPECT_TRUE(waitFor([&] { return mixedFrame() == 5; }, 3000)) << mixedFrame();
    // The main clip squeezed into the right half; nothing covers the left half.
    control.TVN_AdjustOverlay(w / 2, 0, h, w / 2, 0);
    EXPECT_TRUE(waitFor(
        [&] { return frameNumber(control.TVN_GetFrameAsIPic().image().copy(w / 2, 0, w - w / 2, h)) == 5; }, 3000));
    EXPECT_EQ(cellLevel(control.TVN_GetFrameAsIPic().image(), 0), Black);  // main frame 5 has cell 0 white where it was
}

TEST(RealOverlay, MainClipStaysMirroredUnderTheOverlay) {
    const auto control = overlaid(true);
    // Both on frame 0: the main clip's marker moves to the bottom left, each corner half strength.
    EXPECT_TRUE(shows(*control, {{8, Grey}, {11, Grey}}));
}

void send(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

// True once every point of the widget shows (or, with shown false, none shows) the colour.
bool showsEverywhere(QWidget* w, int32_t colour, std::initializer_list<QPoint> points, bool shown = true) {
    return waitFor(
        [&] {
            const QImage grab = w->grab().toImage();
            return std::all_of(points.begin(), points.end(), [&](QPoint p) {
                return (Surface::fromQColor(grab.pixelColor(p)) == colour) == shown;
            });
        },
        3000);
}

// Drawn with the pointer on the display, over the video; gone again after an erase.
TEST(AnnotateReal, TargetCrossHairAndAngleArmsShowOnTheVideoUntilErased) {
    const auto owner = controlShowing();
    Trelvan& control = *owner;
    QWidget* display = control.visibleVideoWidget();
    constexpr int32_t kRed = 0x0000FF;
    control.TVN_drawingColor = kRed;
    control.TVN_DisplayTarget = true;
    control.TVN_drawingTool = QStringLiteral("target");
    send(display, QEvent::MouseButtonPress, {100, 80}, Qt::LeftButton, Qt::LeftButton);
    send(display, QEvent::MouseButtonRelease, {100, 80}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(showsEverywhere(display, kRed, {{20, 80}, {300, 80}, {100, 20}, {100, 220}}));

    // First arm from (40, 160) to the vertex (200, 160); the second from there down.
    control.TVN_drawingTool = QStringLiteral("angle");
    send(display, QEvent::MouseButtonPress, {40, 160}, Qt::LeftButton, Qt::LeftButton);
    send(display, QEvent::MouseMove, {200, 160}, Qt::NoButton, Qt::LeftButton);
    send(display, QEvent::MouseButtonRelease, {200, 160}, Qt::LeftButton, Qt::NoButton);
    send(display, QEvent::MouseButtonPress, {200, 160}, Qt::LeftButton, Qt::LeftButton);
    send(display, QEvent::MouseMove, {200, 230}, Qt::NoButton, Qt::LeftButton);
    EXPECT_TRUE(showsEverywhere(display, kRed, {{120, 160}, {200, 200}})) << "while the second arm is pulled";
    send(display, QEvent::MouseButtonRelease, {200, 230}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(showsEverywhere(display, kRed, {{120, 160}, {200, 200}})) << "once the angle is placed";
    control.TVN_DisplayTarget = false;
    control.TVN_EraseAll();
    EXPECT_TRUE(showsEverywhere(display, kRed, {{120, 160}, {200, 200}, {20, 80}}, false)) << "after the erase";
}

// Failures on the components' workers reach the host beside the documented events.
TEST(WorkerFailures, ReachTheHostBesideTheDocumentedEvents) {
    QTemporaryDir dir;
    // Index at the front, a busy picture (half the file is far more than the demuxer
    // reads ahead); the data is cut at half once the clip is open, so play runs until
    // the data stops.
    const QString cut = dir.filePath("cut.mp4");
    ASSERT_EQ(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=30",
                                           "-frames:v", "90", "-g", "15", "-c:v", "libx264", "-movflags", "+faststart",
                                           cut}),
              0);
    const QString notAFolder = writeFile(dir.filePath("file"), {});

    Trelvan control(Components::defaults());
    std::vector<TvnError> failures;
    int ends = 0, completions = 0;
    QObject::connect(&control, &Trelvan::failed, [&](const TvnError& e) { failures.push_back(e); });
    QObject::connect(&control, &Trelvan::VideoEnd, [&] { ++ends; });
    QObject::connect(&control, &Trelvan::LessonCompressionComplete, [&] { ++completions; });

    QString clipName = cut;
    ASSERT_EQ(control.TVN_OpenFile(clipName), 90);
    ASSERT_TRUE(QFile(cut).resize(QFile(cut).size() / 2));
    control.TVN_Play();
    ASSERT_TRUE(waitFor([&] { return ends > 0; }, 10000));
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].number(), err::PlaybackFailed);
    EXPECT_TRUE(failures[0].description().contains(cut)) << failures[0].what();
    ASSERT_NE(control.lastNotificationError(), nullptr);
    EXPECT_EQ(control.lastNotificationError()->description(), failures[0].description());

    // Nothing listens on port 1 of the loopback.
    EXPECT_EQ(control.TVN_UploadFrame("127.0.0.1", "coach", "pw", "", "frame.jpg", 1, 80), 0);
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[1].number(), err::UploadFailed);
    EXPECT_TRUE(failures[1].description().contains("127.0.0.1")) << failures[1].what();

    control.TVN_CompressLesson(clip(ClipFormat::MjpegAvi, {30}), notAFolder + "/lesson.wmv");
    ASSERT_TRUE(waitFor([&] { return completions > 0; }, 30000));
    tvn::testing::runFor(100);
    EXPECT_EQ(std::tuple(completions, ends), std::tuple(1, 1));
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[2].number(), err::ConversionFailed);
    EXPECT_TRUE(failures[2].description().contains(notAFolder)) << failures[2].what();

    // The clip's file goes (a stick pulled out) after it opened: its sound cannot
    // be read, which the host hears; the picture plays on to its end.
    const QString gone = dir.filePath("gone.mp4");
    ASSERT_TRUE(QFile::copy(clip(ClipFormat::H264Mp4, {.frames = 30, .audio = true}), gone));
    QString goneName = gone;
    ASSERT_EQ(control.TVN_OpenFile(goneName), 30);
    ASSERT_TRUE(QFile::remove(gone));
    control.TVN_Play();
    ASSERT_TRUE(waitFor([&] { return ends > 1; }, 10000));
    ASSERT_GE(failures.size(), 4u);
    EXPECT_EQ(failures[3].number(), err::PlaybackFailed);
    EXPECT_TRUE(failures[3].description().contains("sound") && failures[3].description().contains(gone))
        << failures[3].what();
    EXPECT_EQ(control.lastNotificationError()->description(), failures.back().description());
}

// Listening on the loopback and never accepting: connections complete and nothing answers.
struct StalledServer {
    StalledServer() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 8) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~StalledServer() { close(fd); }
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int port = 0;
};

// Uploads: a host may delete the control from a slot that runs while a frame is
// sent (the window goes on with its events); the call then answers 0 and
// touches nothing of the control. A password written into the server URL
// appears nowhere: not in failed(), not in lastNotificationError(), not in the log.
TEST(RealUpload, TheControlMayGoDuringATransferAndPasswordsAreNeverShown) {
    StalledServer stalled;
    ASSERT_GT(stalled.port, 0);
    auto* control = new Trelvan(Components::defaults());
    QString name = clip(ClipFormat::H264Mp4, {30});
    ASSERT_EQ(control->TVN_OpenFile(name), 30);
    QPointer<Trelvan> watched(control);
    QTimer::singleShot(100, [&] { delete control; });
    EXPECT_EQ(control->TVN_UploadFrame("127.0.0.1", "coach", "pw", "", "f.jpg", stalled.port, 75), 0);
    EXPECT_TRUE(watched.isNull());

    static QStringList logged;
    logged.clear();
    const QtMessageHandler before = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { logged << message; });
    Trelvan host(Components::defaults());
    QString again = name;
    ASSERT_EQ(host.TVN_OpenFile(again), 30);
    QStringList failures;
    QObject::connect(&host, &Trelvan::failed, [&](const TvnError& e) { failures << QString::fromUtf8(e.what()); });
    struct Case { QString server; QStringList secrets; };
    const Case cases[] = {
        {"ftp://coach:s3cret-Pw@127.0.0.1:1/", {"s3cret-Pw"}},
        {"http://coach:s3cr%65t-Pw@127.0.0.1:1/up", {"s3cret-Pw", "s3cr%65t-Pw"}},
        {"sftp://coach:p%40ss-Pw@127.0.0.1:1/in", {"p@ss-Pw", "p%40ss-Pw"}},
        {"ftps://coach:p@ss-Pw@127.0.0.1:1/", {"p@ss-Pw", "p%40ss-Pw"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server.toStdString());
        failures.clear();
        EXPECT_EQ(host.TVN_UploadFrame(c.server, "", "", "lessons", "f.jpg", 0, 75), 0);
        ASSERT_EQ(failures.size(), 1);
        ASSERT_NE(host.lastNotificationError(), nullptr);
        const QString everything = failures.join('\n') + QString::fromUtf8(host.lastNotificationError()->what()) +
                                   logged.join('\n');
        EXPECT_TRUE(everything.contains("127.0.0.1")) << everything.toStdString();
        for (const QString& secret : c.secrets) EXPECT_FALSE(everything.contains(secret)) << everything.toStdString();
    }
    qInstallMessageHandler(before);
}

// A start that is refused deletes nothing: neither the lesson files of before
// when the recording engine would refuse the capture, nor ever the clip shown.
// Files that are not regular files are refused unread, never waited on.
TEST(RealLesson, ARefusedStartDeletesNothingAndSpecialFilesAreRefusedUnread) {
    QTemporaryDir dir;
    const QString keep = writeFile(dir.filePath("keep.avi"), "the lesson of before");
    writeFile(keep + ".wav", "its voice");
    const QString shown = dir.filePath("shown.mp4");
    ASSERT_TRUE(QFile::copy(clip(ClipFormat::H264Mp4, {30}), shown));
    Trelvan control(Components::defaults());
    QString name = shown;
    ASSERT_EQ(control.TVN_OpenFile(name), 30);
    struct Case { QString file; int32_t fps, number; };
    for (const Case& c : {Case{keep, 5000, err::InvalidCall}, Case{shown, 30, err::PathFileAccess},
                          Case{dir.filePath("no/such/folder/x.avi"), 30, err::PathFileAccess}}) {
        SCOPED_TRACE(c.file.toStdString());
        const auto e = errorFrom([&] { control.TVN_StartLesson(c.file, c.fps); });
        EXPECT_EQ(e ? e->number() : 0, c.number);
        EXPECT_FALSE(control.TVN_LessonInProgress);
    }
    EXPECT_EQ(std::tuple(readFile(keep), readFile(keep + ".wav")), std::tuple("the lesson of before", "its voice"));
    QString again = shown;
    EXPECT_EQ(control.TVN_OpenFile(again), 30);

    const QString fifo = dir.filePath("profile.fifo");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = writeFile(dir.filePath("huge.prx"), QByteArray(1 << 20, 'x'));
    for (const QString& profile : {fifo, QStringLiteral("/dev/zero"), huge}) {
        SCOPED_TRACE(profile.toStdString());
        control.TVN_LessonProfile = profile;
        const auto e = errorFrom([&] { control.TVN_CompressLesson(keep, dir.filePath("out.wmv")); });
        EXPECT_EQ(e ? e->number() : 0, err::PathFileAccess);
        if (e) EXPECT_TRUE(e->description().contains(profile)) << e->what();
    }
}

// Sets up ALSA with only the devices in text, for the rest of this test's process
// (each test runs in a process of its own).
void useAlsaDevices(const QTemporaryDir& dir, const char* text) {
    qputenv("ALSA_CONFIG_PATH", writeFile(dir.filePath("asound.conf"), text).toUtf8());
}

// No device that plays and one capture device without a mixer: a clip with sound
// plays silently to its end, and selecting that device leaves no line input selected.
TEST(NoSoundCard, ClipsPlaySilentlyAndADeviceWithoutLineInputsLeavesNoneSelected) {
    QTemporaryDir dir;
    useAlsaDevices(dir, "pcm.!default { type hw card 99 }\n"
                        "pcm.tvn_quiet { type null hint { show on description \"Quiet input\" } }\n");
    Trelvan control(Components::defaults());
    int ends = 0;
    QObject::connect(&control, &Trelvan::VideoEnd, [&] { ++ends; });
    QString withSound = clip(ClipFormat::H264Mp4, {.frames = 30, .audio = true});
    ASSERT_EQ(control.TVN_OpenFile(withSound), 30);
    control.TVN_Play();
    ASSERT_TRUE(waitFor([&] { return ends > 0; }, 5000));
    EXPECT_EQ(control.lastNotificationError(), nullptr);

    const int16_t quiet = int16_t(control.TVN_AudioDevices.items().indexOf("Quiet input"));
    ASSERT_GE(quiet, 0) << control.TVN_AudioDevices.items().join(", ").toStdString();
    control.TVN_SelectAudioDevice(quiet);
    EXPECT_EQ(std::tuple(control.TVN_SelectedAudioDevice, control.TVN_AudioLineInputs.Count(),
                         control.TVN_SelectedLineInput),
              std::tuple(quiet, 0, int16_t(-1)));
}

// No capture device at all: an empty list, and a start that fails clearly and writes nothing.
TEST(NoSoundCard, NoCaptureDeviceMeansAnEmptyListAndAFailedStart) {
    QTemporaryDir dir;
    useAlsaDevices(dir, "pcm.null { type null }\nctl.null { type hw card 0 }\n");
    AlsaAudioRecorder recorder;
    EXPECT_EQ(recorder.GetDeviceCount(), 0);
    recorder.SetFileName(dir.filePath("none.wav"));
    const auto e = errorFrom([&] { recorder.StartRecord(2, 44100); });
    ASSERT_TRUE(e) << "recorded without a device";
    EXPECT_EQ(e->number(), err::AudioDeviceFailed);
    EXPECT_FALSE(QFile::exists(dir.filePath("none.wav")));
}

}  // namespace
