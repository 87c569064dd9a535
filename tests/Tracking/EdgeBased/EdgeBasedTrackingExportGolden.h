#ifndef TRELVO_TESTS_TRACKING_EDGEBASED_EDGEBASEDTRACKINGEXPORTGOLDEN_H
#define TRELVO_TESTS_TRACKING_EDGEBASED_EDGEBASEDTRACKINGEXPORTGOLDEN_H

// The exported configuration of the sensor in EdgeBasedTrackingExportTest,
// checked line by line against the documented export (tabs, comments, a
// custom preset written as "off").
static const char* const EDGE_EXPORT_GOLDEN = R"GOLDEN(<?xml version="1.0"?>
<TrackingData>
	<Sensors>
		<Sensor type="EdgeBasedTrackingSensor">
			<SensorID>EdgeBasedTracking</SensorID>
			<Parameters>
				<!-- Basic edge parameters -->

				<!-- Initialization Mode. 0: snapping only, 1: snap and switch to pure feature tracking after successful snap (do not use for parallel or pure edge tracking! -->
				<MapCreationActive>1</MapCreationActive>
				<!-- Edge Tracking Mode. 0: do only edge initialization, 1: do edge tracking after initialization (do not use with MapCreationActive -->
				<EdgeBasedTracking>1</EdgeBasedTracking>

				<!-- Specifies which sensors are used to create initial pose:
					"off",				<=> Use given tracking configuration and neither of GPS, gravity or compass
					"gravity",			<=> Use gravity/accelerometer if available
					"gravity_compass"	<=> Use gravity/accelerometer and compass if available
					"all"				<=> Use gravity, compass and GPS if available
				-->
				<UseSensorsForPoseCreation>gravity</UseSensorsForPoseCreation>

				<!-- <Latitude> and <Longitude> of coordinate system origin for GPS based initialization. (Only required if UseSensorsForPoseCreation == "all") -->
				<OriginCoordinates/>

				<!-- Surface model wavefront-obj file to use for occlusion and initialization of feature tracking -->
				<TriangleMesh></TriangleMesh>

				<!-- Initial Pose Configuration -->
				<InitialPose></InitialPose>

				<!-- <Latitude> and <Longitude> for GPS based initialization -->
				<!-- <OriginCoordinates>
					<Latitude/>
					<Longitude/>
				</OriginCoordinates> -->

				<!-- Pose space exploration for distant initialization (may be costly!) -->
				<AutoInit>
					<PresetType>off</PresetType> <!-- "off", "custom", "indoor" or "outdoor" -->
				</AutoInit>

				<!-- Edge snapping parameters (general & initialization) -->
				<EdgeAlignment>
					<!-- General parameters -->

					<!-- Line model .obj file -->
					<LineModel>box.txt</LineModel>

					<!-- Renders internal values to screen. Useful to tune parameters
						"off", "model", "normals", "normals_and_matches", "points", "bounding_boxes" -->
					<DebugRendering>off</DebugRendering>

					<!-- Snapping Parameters (initialization) -->

					<!-- Pose acceptance threshold in [0.0, 1.0] (default 0.6) -->
					<MinQuality>0.6</MinQuality>
					<!-- Absolute distance to search edges in image for (in [mm] world scale!) Should be ~25% of the model size. Only one of SearchRange and SearchRangeRelative should be set. Only one of SearchRange and SearchRangeRelative is used. Relative is preferred during execution. -->
					<SearchRange>40</SearchRange>
					<!-- Relative distance to search edges in image for (in multiple of line model sizes). Default: ~25% of the model size. Only one of SearchRange and SearchRangeRelative should be set. Only one of SearchRange and SearchRangeRelative is used. Relative is preferred during execution. -->
					<!--<SearchRangeRelative>0.23</SearchRangeRelative>-->
					<!-- Number of features to be used. More features increase accuracy but reduce framerate. Should be no less than 100. Default: 200 -->
					<NumFeatures>300</NumFeatures>
					<!-- The amount of iterations determines the possible total search range and accuracy but reduces framerate.
						Default: 20-->
					<NumIterations>12</NumIterations>

					<!-- Visibility testing parameters -->
					<VisibilityTest>
						<!-- If "true" points are checked for self-occlusion with the surface model. Use for full line models that may have occluded lines. Warning: Expensive for complex surface models. -->
						<Enabled>false</Enabled>
						<!-- Test rate for visibility test in [0.001, 1.0]. A Reduction of 90% (0.1) comes at ~ 95% accuracy. -->
						<TestRate>0.25</TestRate>
						<!-- Multiplicative depth offset for visibility test around 1.0 (no offset) in relative distance-to-point. A value bigger than 1.0 will make points visible that are further behind an occluding surface. -->
						<DepthBias>1.0001</DepthBias>
					</VisibilityTest>

					<!-- Advanced parameters -->
					<!-- Initial Edge sampling in pixels (if NumFeatures != 0 the resulting feature points are adjusted to match the number) The closer the initial guess, the more efficient. 0: use default -->
					<EdgeSampling>20</EdgeSampling>
					<!-- As EdgeSampling, but for final score computation. -->
					<EdgeSamplingForScore>20</EdgeSamplingForScore>
					<!-- As NumFeatures, but for final score computation. 0: Use NumFeatures -->
					<NumFeaturesForScore>0</NumFeaturesForScore>
					<!-- In which degrees of freedom to search for correct pose: "4" or "6" DoF; default = "6" (use "4" only for gravity aligned cases like buildings) -->
					<PoseOptimization>6</PoseOptimization>
					<!-- Boundaries for SearchRange in different scales -->
					<SearchRangeBounds>
						<!-- "min"/"max" search range (attribute) in relative image size [0.0, 1.0]. Default: [0.05, 0.5] -->
						<ImageSize min="0.05" max="0.5"/>
						<!-- "min"/"max" search range (attribute) in pixels [0, inf[. Default: [5.0, inf[ -->
						<Pixel min="6"/>
					</SearchRangeBounds>

					<!-- How to match point correspondences: 
						"point_magnitude_based"			: use strongest gradient, good for clear textureless objects
						"point_angle_based" 			: use best gradient angle, more reliable in complex environments but jitters more (good for pure outdoor initialization)
						"point_magnitude_angle_based"	: use both (default)
					-->
					<SnappingMethod>point_magnitude_angle_based</SnappingMethod>
					<!-- Minimum required visibility of search normals in ]0, 1]. Causes points too close to image border to be neglected -->
					<MinNormalVisibilityRatio>0.5</MinNormalVisibilityRatio>
				</EdgeAlignment>
				<EdgeTracking>
					<!-- General parameters
						All parameters not specified here are used from <EdgeAlignment> (e.g. optimization, visibility test, line model)
					-->

					<!-- Number of frames (>= 0) that the tracking is assumed successful after losing it. Alleviates motion blur and camera refocus. Use higher values only with pose estimation. Default: 2 -->
					<NumFramesToHold>3</NumFramesToHold>
					<!-- Number of frames that the last known pose is held after losing tracking before reverting to initial pose. 0: infinite -->
					<NumFramesToReinit>60</NumFramesToReinit>

					<!-- Snapping Parameters (tracking) -->

					<!-- Pose acceptance threshold in [0.0, 1.0]. Should be lower than for initialization. (default 0.45) -->
					<MinQuality>0.45</MinQuality>
					<!-- Absolute distance to search edges in image for (in [mm] world scale!) Should be ~25% of the initialization range. Only one of SearchRange and SearchRangeRelative is used. Relative is preferred during execution. -->
					<!--<SearchRange>0</SearchRange>-->
					<!-- Relative distance to search edges in image for (in multiple of line model sizes). Should be ~25% of the initialization range. Only one of SearchRange and SearchRangeRelative is used. Relative is preferred during execution. -->
					<SearchRangeRelative>0.04</SearchRangeRelative>
					<!-- Determines total search range and accuracy but reduces framerate. Should be significantly lower than for initialization
						Default: 4-->
					<NumIterations>4</NumIterations>

					<!-- Fixed number of features. Should be 0 (to use <EdgeSampling> or significantly higher than for initialization. -->
					<NumFeatures>0</NumFeatures>
					<!-- Edge sampling in pixels (as NumFeatures should be 0 this determines the number of features). Default: 4 -->
					<EdgeSampling>4</EdgeSampling>

					<!-- Advanced parameters -->
					<!-- Estimate pose of next frame by using device sensor information if available -->
					<PoseEstimation>
						<Rotation>off</Rotation> <!-- "off", "sensors" -->
					</PoseEstimation>
					<!-- As NumFeatures but for score computation. 0: use NumFeatures (default)-->
					<NumFeaturesForScore>0</NumFeaturesForScore>
					<!-- As EdgeSampling but for score computation. 0: use EdgeSampling (default) -->
					<EdgeSamplingForScore>4</EdgeSamplingForScore>
					<!-- Boundaries for SearchRange in different scales. Should be smaller than for initialization. -->
					<SearchRangeBounds>
						<!-- "min"/"max" search range (attribute) in relative image size [0.0, 1.0]. Default: [0.05, 0.5] -->
						<ImageSize min="0" max="0.25"/>
						<!-- "min"/"max" search range (attribute) in pixels [0, inf[. Default: [5.0, inf[ -->
						<Pixel min="5"/>
					</SearchRangeBounds>
				</EdgeTracking>

				<!-- Parameters for Markerless 3D feature tracking following Edge Based Initialization (if MapCreationActive == 1) -->
				<FeatureTracking>
					<!-- Orientation assigned to the features (regular, gravity, upright) -->
					<FeatureOrientationAssignment>regular</FeatureOrientationAssignment>
					<!-- Parameters for FeatureBasedSensorSources <SensorCOS/Parameters> node.
						Should only contain <MapExtensionMethod>, <MinMatches>, <NumExtensibleFeatures> and <MinTriangulationAngle> -->
					<Parameters>
						<!-- Specifies the map building strategy for Markerless 3D tracking following a successful Edge Based Initialization:
							"narrow": limited tracking range (only on the model), use for highly dynamic environments (movement around the object or a moving object)
							"wide": wide tracking range (whole image), more accurate, but requires environments
						-->
						<MapExtensionMethod>narrow</MapExtensionMethod>
						<!-- Minimum required features to accept pose -->
						<MinMatches>20</MinMatches>
						<!-- Maximum number of features in the map. Default: 2500. More features will cause more drift, less features will allow less movement. -->
						<NumExtensibleFeatures>2500</NumExtensibleFeatures>
						<!-- Required angle (in degrees) between observations to create a new feature. Higher values increase accuracy but require more sideways movement. Default: 4, 0: use default -->
						<MinTriangulationAngle>4</MinTriangulationAngle>
					</Parameters>
				</FeatureTracking>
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
				<SensorID>EdgeBasedTracking</SensorID>
				<SensorCosID>TrackingPose</SensorCosID>
			</SensorSource>
		</COS>
		<!-- COS 2 contains the initial pose -->
		<COS>
			<Name>InitialPose</Name>
			<SensorSource>
				<SensorID>EdgeBasedTracking</SensorID>
				<SensorCosID>InitialPose</SensorCosID>
			</SensorSource>
		</COS>
	</Connections>
</TrackingData>
)GOLDEN";

#endif
