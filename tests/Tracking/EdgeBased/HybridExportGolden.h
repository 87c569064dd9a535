/*
 * Holds the expected text of an exported hybrid sensor configuration as two raw string literals,
 * with a gap where the edge tracker's own parameters belong. The head stops right after the
 * opening Parameters tag of EdgeTracker and the tail starts with the matching closing tag, so a
 * comparison has to put the edge block between them. The raw literals keep tabs, quotes and line
 * ends as typed, so any reformatting here changes the expected text. That includes the blank after
 * the closing Mode and PreferredResult tags, which an editor that strips trailing blanks would
 * remove.
 */
#ifndef TRELVO_TESTS_TRACKING_EDGEBASED_HYBRIDEXPORTGOLDEN_H
#define TRELVO_TESTS_TRACKING_EDGEBASED_HYBRIDEXPORTGOLDEN_H

// The hybrid sensor's exported configuration with default settings, around
// the edge block (which has its own golden test): the text before it and the
// text after it, tabs and trailing blanks as written.
static const char* const HYBRID_EXPORT_HEAD = R"GOLDEN(<?xml version="1.0"?>
<TrackingData>
	<Sensors>
		<Sensor type="ParallelEdgeAndFeatureTrackingSensor">
			<SensorID>HybridTracking</SensorID>
			<Parameters>
				<HybridTracking>
					<!-- Hybrid configuration -->

					<!-- Execute single or multi-threaded: "0"/"sequential" or "1"/"parallel" (default) -->
					<Execution>parallel</Execution>
					<!-- Debug visualization of features (for edge, see EdgeTracker/Parameters/EdgeAlignment/DebugRendering) -->
					<DrawFeatures>false</DrawFeatures>

					<!-- Mode
						"hybrid" (default) : executes both edge and feature tracking continuously and supports each where possible; use for models that are reliably edge-trackable from all views
						"initialize_once"  : initializes only once with edge initialization, then continue with feature tracking; use for incomplete models, 2D models or other models not reliably trackable with edges
						"edge_only"        : Initialize and track only with edges only. Same behavior as EdgeBasedTrackingSensor. Use for model centered tracking with highly dynamic environment.
						-->
					<Mode>hybrid</Mode> 
					<!-- Result configuration
						"edge" (default)   : prefer edge pose when edge tracking succeeded; choose for poorly textured environments and good edge model
						"edge_if_good"     : prefer edge pose only when edge tracking was good, feature result otherwise; use when tracking quality varies strongly from different angles or EdgeTracking/MinQuality threshold has to be set very low
						"feature"          : prefer feature result when available, uses edge only for reinitialization; jitters less but may jump from time to time
						-->
					<PreferredResult>edge</PreferredResult> 

					<!-- Advanced Parameters -->

					<!-- Number of desired features to initialize feature tracking with from edge based initialization -->
					<NumDesiredInitialFeatures>128</NumDesiredInitialFeatures>
					 <!-- Quality value in ]0.0, 1.0] at which edge results are considered "good" and used for map recreation.Default: Uses (InitMinQuality^0.85), 0: uses default -->
					<!--<EBSMapCreationQualityThreshold>0</EBSMapCreationQualityThreshold>-->
					<!-- Quality value in ]0.0, 1.0] at which edge results are considered "close" and do not trigger full reset. Default: Uses (TrackingMinQuality^1.25), 0: uses default -->
					<!--<EBSVerificationQualityThreshold>0</EBSVerificationQualityThreshold>-->
					<!-- Part of model that needs to be visible for edge tracking pose to be considered as result. Prevents losing pose when only part of the model is visible. -->
					<EBSRequiredModelVisibilityRatio>0.2</EBSRequiredModelVisibilityRatio>
					 <!-- Part of model that needs to be visible for edge tracking pose to be considered good enough for feature map creation. -->
					<EBSMapCreationRequiredModelVisibilityRatio>0.5</EBSMapCreationRequiredModelVisibilityRatio>
					<!-- Restart Configuration: threshold for counter of unsuccessful consecutive edge based tracking poses, until complete restart. Should be equal to or higher than EdgeTracking/NumFramesToReinit -->
					<LostLocalTrackingRestartThreshold>80</LostLocalTrackingRestartThreshold>
					<!-- Restart Configuration: threshold in pixels for difference between edge/feature poses to trigger reinitialization. Default: 10 -->
					<ReprojectionErrorThreshold>10</ReprojectionErrorThreshold>
				</HybridTracking>
				<EdgeTracker>
					<Parameters>
)GOLDEN";

// Begins directly with the tabs of the closing Parameters tag, because the head already ends in a
// line feed; an extra line break after the opening parenthesis would put an empty line into the
// joined text. The SensorID in both SensorSource elements repeats the HybridTracking name set in
// the head, and their SensorCosID values repeat the two SensorCOS names above, so a renamed id has
// to change in both literals. Child order is part of the expected text too: the first COS has its
// Fuser before its Name, the second has a Name and no Fuser.
static const char* const HYBRID_EXPORT_TAIL = R"GOLDEN(					</Parameters>
				</EdgeTracker>
				<!-- Parameters for SLAM feature tracking -->
				<SLAM version="2">
					<Parameters>
					</Parameters>
					<SensorCOS>
						<SensorCosID>SLAM</SensorCosID>
						<Parameters>
							<Learning enabled="true">
								<!-- How often a point has to be seen from different keyframes to triangulate it. Decreasing improves map creation speed but reduces quality. Default: 3 -->
								<MinNumberOfObservations>2</MinNumberOfObservations>
								<!-- Minimum required angle in degree that a potential new 3D point has to span w.r.t. camera centers so that it is added to the map. Decreasing reduces required movement but reduces quality. Default: 5.0  -->
								<MinTriangulationAngle>4</MinTriangulationAngle>
								<!-- Minimal similarity treshold used for the individual feature correspondences in [0..1]. Higher (stricter) values reduce map filling speed but increase quality. Default: 0.7 -->
								<SimilarityThreshold>0.65</SimilarityThreshold>
							</Learning>
						</Parameters>
					</SensorCOS>
				</SLAM>
			</Parameters>

			<!-- COS 1 Name -->
			<SensorCOS>
				<SensorCosID>TrackingPose</SensorCosID>
			</SensorCOS>
			<!-- COS 2 Name -->
			<SensorCOS>
				<SensorCosID>InitialPose</SensorCosID>
			</SensorCOS>
		</Sensor>
	</Sensors>

	<Connections>
		<!-- COS 1 contains the tracking pose -->
		<COS>
			<Fuser Type="SmoothingFuser">
				<Parameters>
					<!-- After all is lost, old pose is kept for this number of frames -->
					<KeepPoseForNumberOfFrames>0</KeepPoseForNumberOfFrames>
					<!-- If set, resulting pose is aligned with gravity (usually not recommended for model tracking) -->
					<GravityAssistance>0</GravityAssistance>
					<!-- If set, lost tracking is continued with device Orientation sensors. Recommendable -->
					<ContinueLostTrackingWithOrientationSensor>1</ContinueLostTrackingWithOrientationSensor>

					<!-- Alpha is in the range [0...1] and determines how strong a new pose is compared to the last.
						alpha = 0.9: less smoothing
						alpha = 0.1: alot smoothing
						Values other than 1.0 reduce jitter but allow only slower movement for edge tracking -->
					<AlphaTranslation>1</AlphaTranslation>
					<GammaTranslation>1</GammaTranslation>
					<AlphaRotation>1</AlphaRotation>
					<GammaRotation>1</GammaRotation>
				</Parameters>
			</Fuser>
			<Name>TrackingPose</Name>
			<SensorSource>
				<SensorID>HybridTracking</SensorID>
				<SensorCosID>TrackingPose</SensorCosID>
			</SensorSource>
		</COS>
		<!-- COS 2 contains the initial pose -->
		<COS>
			<Name>InitialPose</Name>
			<SensorSource>
				<SensorID>HybridTracking</SensorID>
				<SensorCosID>InitialPose</SensorCosID>
			</SensorSource>
		</COS>
	</Connections>
</TrackingData>
)GOLDEN";

#endif
