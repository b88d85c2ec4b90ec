import QtQuick

// The status record's minute buckets: CPU use (0 to 1) as a line, oldest on the left.
Canvas {
    id: chart
    property var points: []
    property color line: window.accent
    property color grid: window.dark ? "#3a3a3c" : "#e5e5ea"
    implicitHeight: 120
    onPointsChanged: requestPaint()
    onLineChanged: requestPaint()
    onWidthChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.strokeStyle = grid
        ctx.lineWidth = 1
        for (let i = 0; i <= 4; ++i) {
            const y = 4 + (height - 8) * i / 4
            ctx.beginPath(); ctx.moveTo(0, y); ctx.lineTo(width, y); ctx.stroke()
        }
        const n = points.length
        if (n === 0) return
        ctx.strokeStyle = line
        ctx.lineWidth = 2
        ctx.beginPath()
        let drawing = false
        for (let i = 0; i < n; ++i) {
            const v = points[i].cpu
            if (v === undefined || v === null) { drawing = false; continue }
            const x = n === 1 ? width / 2 : width * i / (n - 1)
            const y = 4 + (height - 8) * (1 - Math.max(0, Math.min(1, v)))
            if (drawing) ctx.lineTo(x, y); else ctx.moveTo(x, y)
            drawing = true
        }
        ctx.stroke()
        // A lone bucket is a dot: a line needs two.
        ctx.fillStyle = line
        for (let i = 0; i < n; ++i) {
            const v = points[i].cpu
            const before = i > 0 ? points[i - 1].cpu : undefined
            const after = i + 1 < n ? points[i + 1].cpu : undefined
            if (v === undefined || v === null || (before !== undefined && before !== null)
                    || (after !== undefined && after !== null)) continue
            const x = n === 1 ? width / 2 : width * i / (n - 1)
            const y = 4 + (height - 8) * (1 - Math.max(0, Math.min(1, v)))
            ctx.beginPath(); ctx.arc(x, y, 3, 0, 2 * Math.PI); ctx.fill()
        }
    }
}
