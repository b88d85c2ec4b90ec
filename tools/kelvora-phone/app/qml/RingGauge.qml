import QtQuick
import QtQuick.Controls

// One ring: the fraction as an arc in its tint, the text in the middle, the title below.
Item {
    id: gauge
    property string title
    property var fraction
    property string text
    property string tint: "green"
    implicitWidth: 76
    implicitHeight: 96

    Canvas {
        id: ring
        width: Math.min(gauge.width, 76)
        height: width
        anchors.horizontalCenter: parent.horizontalCenter
        property color track: window.dark ? "#3a3a3c" : "#e5e5ea"
        property color fill: window.tint(gauge.tint)
        property real value: gauge.fraction === undefined || gauge.fraction === null ? 0 : Math.max(0, Math.min(1, gauge.fraction))
        onValueChanged: requestPaint()
        onFillChanged: requestPaint()
        onTrackChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const r = width / 2 - 5
            ctx.lineWidth = 8
            ctx.lineCap = "round"
            ctx.strokeStyle = track
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
            ctx.stroke()
            if (value > 0) {
                ctx.strokeStyle = fill
                ctx.beginPath()
                ctx.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + value * 2 * Math.PI)
                ctx.stroke()
            }
        }
        Label {
            anchors.centerIn: parent
            text: gauge.text
            textFormat: Text.PlainText
            color: window.ink
            font.pixelSize: 15
            font.bold: true
        }
    }
    Label {
        anchors.top: ring.bottom
        anchors.topMargin: 4
        anchors.horizontalCenter: parent.horizontalCenter
        text: gauge.title
        color: window.faint
        font.pixelSize: 12
    }
}
